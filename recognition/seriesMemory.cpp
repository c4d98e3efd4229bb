#include "recognition/seriesMemory.h"

#include <algorithm>

#include "ImageContent/addressSpace.h"
#include "recognition/idlSeries.h"

namespace {

const double kAddressSpacePerPixel = 250;

}  // namespace

double seriesPixelBudget() {
  const long long room = addressSpaceRoom();
  if (room < 0) return kSeriesPixelBudget;
  return std::max(0.0, std::min(kSeriesPixelBudget,
                                ((double)(room - kHeapReservation)) / kAddressSpacePerPixel));
}
