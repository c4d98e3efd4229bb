#include "recognition/seriesMemory.h"

#include <algorithm>

#include "ImageContent/addressSpace.h"
#include "ImageContent/parallelFor.h"
#include "recognition/idlSeries.h"
#include "recognition/imageSeries.h"
#include "recognition/outside/io/fileNames.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/io/imgDescrList.h"

namespace {

const double kAddressSpacePerPixel = 250;

// The pixels of an image file from its header, 0 when it cannot be read or
// is too large to be run.
double filePixels(const QString &name) {
  const QSize size = imageFileSize(name);
  if (!size.isValid()) return 0.0;
  const double pixels = (double)size.width() * size.height();
  return pixels > (double)kMaxImagePixels ? 0.0 : pixels;
}

}  // namespace

double seriesPixelBudget() {
  const long long room = addressSpaceRoom();
  if (room < 0) return kSeriesPixelBudget;
  const double taken = (double)kHeapReservation + (workerThreads() - 1) * (double)kThreadCost +
                       plannedLargestImage() * kImageBytesPerPixel;
  return std::max(0.0, std::min(kSeriesPixelBudget, ((double)room - taken) / kAddressSpacePerPixel));
}

void planRunImages(const QString &testImage, const QString &idlFile) {
  if (addressSpaceRoom() < 0) return;
  double largest = testImage.isEmpty() ? 0.0 : filePixels(testImage);
  if (!idlFile.isEmpty()) {
    ImgDescrList list;
    std::string error;
    const std::string listName = localName(idlFile);
    if (list.load(listName, error)) {
      // Names are relative to the list's folder unless absolute, as the
      // series reads them.
      const std::string dir = pathDirectory(listName);
      for (unsigned i = 0; i < list.size(); ++i) {
        const std::string &name = list[i].m_sName;
        if (name.empty()) continue;
        largest = std::max(largest, filePixels(qtName(name[0] == '/' ? name : dir + name)));
      }
    }
  }
  planLargestImage(largest);
}
