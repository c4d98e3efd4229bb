// Characteristic scales from the Laplacian at a point: a sweep around the
// record's scale, its iteration until the scale is stable, and a sweep that
// creates one record per extremum over scale.
#include "detectors/scaleSearch.h"

#include <climits>
#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "gauss_iir/gauss_masks.h"

namespace {

// The sampled window is resampled to this size, so the Laplacian is always taken at sigma 6 in
// patch pixels whatever the swept scale.
const int kSearchPatch = 41;     // window of searchDerScale, resampled to 41 x 41
const float kSearchSigma = 6;    // Laplacian scale in that window
// Multiplies dXX_YYf by sigma^2 to normalise it for scale.
const float kSearchNorm = 36;    // its normalisation 6^2
// A relative scale change below this stops findScaleRegion.
const float kStableChange = 0.05f;
// Once k exceeds this, findScaleRegion gives up, so it calls searchDerScale at most 12 times.
const int kLastScaleIteration = 10;
// findScales samples 2 rint(9 s) + 1 pixels; wider windows (scales above
// about 113) are refused rather than allocated.
const int kWidestScalePatch = 2049;

bool finitePosition(const CornerDescriptor *r) {
  return std::isfinite(r->x) && std::isfinite(r->y);
}

void deleteRecord(CornerDescriptor *record) {
  FeatureList one{record};
  deleteCorners(one);
}

}  // namespace

float searchDerScale(ImageContent *image, CornerDescriptor *record) {
  // The record is left untouched when 0 is returned here.
  if (image == nullptr || record == nullptr || !finitePosition(record)) return 0;
  const float s = record->cornerScale;
  const int t = record->extremum_type;
  if (!(s > 0) || !std::isfinite(s)) return 0;
  // The position is truncated toward zero, so sampling starts from an integer pixel.
  const float px = std::trunc(record->x), py = std::trunc(record->y);

  std::vector<float> sigmas, R;
  ImageContent patch(kSearchPatch, kSearchPatch);
  const int c = kSearchPatch / 2;
  // The sweep is geometric: 0.5 s times 1.1^k below 2 s gives k = 0..14, about 15 scales.
  for (float sigma = 0.5f * s; sigma < 2 * s; sigma = (float)(sigma * 1.1)) {
    sigmas.push_back(sigma);
    // The window of 2 rint(3 sigma) + 1 image pixels fills the patch.
    const float m = (2 * std::rint(3 * sigma) + 1) / kSearchPatch;
    patch.interpolate(image, px, py, m, 0, 0, m);
    R.push_back(kSearchNorm * dXX_YYf(c, c, &patch, kSearchSigma));
  }

  // Starting at 100 lets any extremum qualify; d = |1 - sigma/s| then picks the one nearest s,
  // e.g. s = 4 and sigma = 4.4 give d = 0.1.
  float best = 100;
  int sel = -1;
  // The end scales have only one neighbour, so they are never taken as extrema.
  for (size_t j = 1; j + 1 < R.size(); j++) {
    const float d = std::fabs(1 - sigmas[j] / s);
    // t was read before the loop, so setting extremum_type here does not change which tests later
    // samples face.
    if ((t == -1 || t == 0) && R[j] < R[j - 1] && R[j] < R[j + 1] && d < best) {
      best = d;
      sel = (int)j;
      record->extremum_type = -1;
    }
    if ((t == 0 || t == 1) && R[j] > R[j - 1] && R[j] > R[j + 1] && d < best) {
      best = d;
      sel = (int)j;
      record->extremum_type = 1;
    }
  }
  // sel is either -1 or at least 1; extremum_type is only written when sel is set, so the record
  // is unchanged on failure.
  if (sel < 1) return 0;
  record->cornerScale = sigmas[sel];
  return sigmas[sel];
}

int findScaleRegion(ImageContent *image, CornerDescriptor *record) {
  if (image == nullptr || record == nullptr) return 0;
  float sp = record->cornerScale;
  int k = 0;
  for (;;) {
    // Each pass sweeps around the cornerScale written by the previous pass.
    const float s = searchDerScale(image, record);
    if (!(s >= 1)) return 0;
    // Example: sp = 5 and s = 5.2 give e = 0.038, which counts as converged.
    const float e = std::fabs(1 - sp / s);
    // These checks come after the search, so cornerScale may already have moved when 0 is
    // returned.
    if (record->point_type != 1 && record->point_type != 2) return 0;
    if (k > kLastScaleIteration) return 0;
    const bool converged = e < kStableChange;
    k++;
    sp = s;
    if (converged) return k;
  }
}

void findScaleRegion(ImageContent *image, FeatureList &list) {
  int c = 0;
  size_t i = 0;
  while (i < list.size()) {
    CornerDescriptor *r = list[i];
    const float scale = searchDerScale(image, r);
    // The scale as an integer toward zero: 0 (below 1) means no scale.
    const int whole = !(scale >= 1) ? 0 : scale < (float)INT_MAX ? (int)scale : INT_MAX;
    if (whole == 0) {
      // i is not advanced, because the next record moves into slot i.
      list.erase(list.begin() + i);
      deleteRecord(r);
      continue;
    }
    reportOut() << "\r" << c << " of " << list.size() << " CORNER sc " << i << " " << r->x << " "
              << r->y << "  " << r->cornerScale << "   l " << whole << "     " << std::flush;
    c++;
    i++;
  }
}

void findScales(ImageContent *image, FeatureList &in, FeatureList &out) {
  std::vector<float> sigmas, L;
  for (size_t i = 0; i < in.size(); i++) {
    reportOut() << "\r " << i << " of " << in.size() << "             " << std::flush;
    const CornerDescriptor *r = in[i];
    const float s = r->cornerScale;
    if (image == nullptr || !finitePosition(r) || !(s > 0)) continue;
    // The half window is three times the largest swept sigma (3 s): s = 2 gives half = 18 and w =
    // 37.
    const float half = std::rint(3 * 3 * s);
    // The negated test also refuses a NaN half.
    if (!(half <= kWidestScalePatch / 2)) continue;
    const int w = 2 * (int)half + 1, c = w / 2;
    ImageContent patch(w, w);
    // Scale 1 copies raw pixels around the truncated position.
    patch.interpolate(image, std::trunc(r->x), std::trunc(r->y), 1, 0, 0, 1);

    sigmas.clear();
    L.clear();
    for (float sigma = (float)(0.8 * s); sigma < 3 * s; sigma = (float)(sigma * 1.1)) {
      const float lap = sigma * sigma * dXX_YYf(c, c, &patch, sigma);
      // A zero Laplacian ends the sweep, so later scales of this record are not examined.
      if (lap == 0) break;
      sigmas.push_back(sigma);
      L.push_back(lap);
    }
    const size_t n = L.size();
    // In-place smoothing: each value sees its already smoothed predecessor.
    for (size_t j = 1; j + 1 < n; j++)
      L[j] = 0.1664f * L[j - 1] + 0.6672f * L[j] + 0.1664f * L[j + 1];
    // An extremum needs two steady steps before it, a turn after it and |L| above 3.
    for (size_t j = 2; j + 1 < n; j++) {
      int type = 0;
      if (L[j - 2] > L[j - 1] && L[j - 1] > L[j] && L[j] < L[j + 1] && std::fabs(L[j]) > 3)
        type = -1;
      else if (L[j - 2] < L[j - 1] && L[j - 1] < L[j] && L[j] > L[j + 1] && std::fabs(L[j]) > 3)
        type = 1;
      if (type == 0) continue;
      // The new records go to out; the records in `in` are not changed.
      CornerDescriptor *found = new CornerDescriptor();
      found->initd();
      found->x = r->x;
      found->y = r->y;
      found->cornerScale = sigmas[j];
      found->extremum_type = type;
      out.push_back(found);
    }
  }
}
