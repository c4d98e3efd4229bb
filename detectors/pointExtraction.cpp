/*
 * Picks candidate points from response images and filters FeatureList records. Each record is
 * allocated with new and owned by the list, so every step that drops a record deletes it. findMax
 * and findMaxMask append local maxima. removeNeighbours, thresholdCorners and computLaplacian then
 * prune the list in place and keep the order of the records that stay.
 */
#include "detectors/pointExtraction.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "gauss_iir/gauss_masks.h"

namespace {

CornerDescriptor *newRecord(float x, float y, float cornerness, float scale, int type) {
  CornerDescriptor *r = new CornerDescriptor(x, y, cornerness, scale);
  r->initd();
  r->point_type = type;
  return r;
}

// Keeps, in order, the records that pass; deletes the others.
template <class Keep>
void keepIf(FeatureList &list, Keep keep) {
  // out never passes i, so a kept pointer is copied to a slot that has already been read.
  size_t out = 0;
  for (size_t i = 0; i < list.size(); i++) {
    if (keep(list[i])) list[out++] = list[i];
    else delete list[i];
  }
  list.resize(out);
}

}  // namespace

void findMax(ImageContent *response, FeatureList &list, float threshold, float scale, int type) {
  if (response == nullptr) return;
  const int h = (int)response->y(), w = (int)response->x();
  // The scan skips a 5-pixel border, so an image with a side of 10 or less yields nothing, and a
  // side of 11 gives one row or column.
  if (h <= 10 || w <= 10) return;
  float **R = response->fel;
  for (int row = 5; row <= h - 6; row++) {
    const float *up = R[row - 1], *mid = R[row], *down = R[row + 1];
    for (int col = 5; col <= w - 6; col++) {
      const float v = mid[col];
      // The test is written negated so that a NaN response is skipped.
      if (!(v > threshold)) continue;
      // Each of the 8 neighbours must be strictly smaller, so a flat plateau of equal values gives
      // no point.
      if (v > mid[col - 1] && v > mid[col + 1] && v > up[col - 1] && v > up[col] &&
          v > up[col + 1] && v > down[col - 1] && v > down[col] && v > down[col + 1])
        list.push_back(newRecord((float)col, (float)row, v, scale, type));
    }
  }
}

int checkMaskHarris(ImageContent *response, ImageContent *mask, int col, int row,
                    float threshold) {
  if (response == nullptr || mask == nullptr) return 0;
  if (col < 1 || row < 1 || col + 1 >= (int)response->x() || row + 1 >= (int)response->y() ||
      col + 1 >= (int)mask->x() || row + 1 >= (int)mask->y())
    return 0;
  const float a = response->fel[row][col];
  // Only neighbours inside the mask are compared. Equal values do not block the point, and a
  // response exactly at threshold passes.
  for (int i = row - 1; i <= row + 1; i++)
    for (int j = col - 1; j <= col + 1; j++)
      if (mask->fel[i][j] > 0 && response->fel[i][j] > a) return 0;
  if (threshold > a) return 0;
  return 1;
}

void findMaxMask(std::vector<ImageContent *> responses, ImageContent *mask, FeatureList &list,
                 float threshold, std::vector<float> scales, int type) {
  if (mask == nullptr) return;
  const int h = (int)mask->y(), w = (int)mask->x();
  const size_t levels = std::min(responses.size(), scales.size());
  long edges = 0;
  if (h > 10 && w > 10) {
    for (int row = 5; row <= h - 6; row++) {
      for (int col = 5; col <= w - 6; col++) {
        if (!(mask->fel[row][col] > 0)) continue;
        // edges counts the masked interior pixels, not the points found.
        edges++;
        for (size_t j = 0; j < levels; j++) {
          ImageContent *R = responses[j];
          // A level whose size differs from the mask's is skipped.
          if (R == nullptr || R->x() != mask->x() || R->y() != mask->y()) continue;
          if (checkMaskHarris(R, mask, col, row, threshold) == 1)
            list.push_back(newRecord((float)col, (float)row, R->fel[row][col], scales[j], type));
        }
      }
    }
  }
  reportOut() << "nb edges " << edges << std::endl;
}

void removeNeighbours(FeatureList &list) {
  // Lists of 99 records or fewer are returned unchanged.
  if (list.size() <= 99) return;
  reportOut() << std::endl;
  // Records still in the list, in order; taking one out clears its slot.
  FeatureList rest(list);
  FeatureList stayed;
  size_t head = 0, remaining = rest.size();
  while (remaining > 0) {
    reportOut() << "\r corner: " << remaining << "  " << std::flush;
    while (rest[head] == nullptr) head++;
    CornerDescriptor *P = rest[head];
    rest[head] = nullptr;
    remaining--;
    // Two records clash when they have equal cornerScale and both coordinate gaps are below T. For
    // scale 5, T is 2, so a gap of 1.5 clashes and a gap of 2 does not.
    const int T = (int)(P->cornerScale * 0.5);
    size_t i = head;
    while (i < rest.size()) {
      CornerDescriptor *Q = rest[i];
      if (Q != nullptr && Q->cornerScale == P->cornerScale && std::fabs(P->x - Q->x) < T &&
          std::fabs(P->y - Q->y) < T) {
        rest[i] = nullptr;
        remaining--;
        // On equal cornerness the later record replaces P.
        if (P->cornerness > Q->cornerness) {
          delete Q;
        } else {
          delete P;
          P = Q;
          // A replacing record must be checked against every record left, including those already
          // passed.
          i = head;  // the new record scans the list from its start
          continue;
        }
      }
      i++;
    }
    stayed.push_back(P);
  }
  list.swap(stayed);
}

void thresholdCorners(FeatureList &list) {
  keepIf(list, [](const CornerDescriptor *r) {
    // These limits are fixed and do not depend on the detector settings.
    return r->cornerness > 2000 && std::fabs(r->laplacian) > 15 && r->extremum_type != 0;
  });
}

void computLaplacian(ImageContent *image, FeatureList &list, float, float factor) {
  if (image == nullptr) return;
  for (size_t i = 0; i < list.size(); i++) {
    reportOut() << "\rcorner " << i << std::flush;
    CornerDescriptor *r = list[i];
    const float s = r->cornerScale;
    const int col = (int)r->x, row = (int)r->y;
    // For example, s = 2 and factor 1.2 compare scales of about 1.67, 2 and 2.4, each response
    // multiplied by its squared scale.
    const float sLow = s / factor, sHigh = factor * s;
    const float L1 = sLow * sLow * dXX_YYf(col, row, image, sLow);
    const float L2 = s * s * dXX_YYf(col, row, image, s);
    const float L3 = sHigh * sHigh * dXX_YYf(col, row, image, sHigh);
    r->laplacian = L2;
    if (L2 > L3 && L2 > L1) r->extremum_type = 1;
    else if (L3 > L2 && L1 > L2) r->extremum_type = -1;
  }
  // Records whose extremum_type is still 0 are deleted.
  keepIf(list, [](const CornerDescriptor *r) { return r->extremum_type != 0; });
}

int check(int x, int y, int width, int height, int margin) {
  // With width 100 and margin 5, only x from 6 to 94 passes.
  return (margin < x && margin < y && x < width - margin && y < height - margin) ? 1 : 0;
}
