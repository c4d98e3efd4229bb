#include "detectors/multiScale.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/pointExtraction.h"
#include "detectors/pyramidAffine.h"
#include "detectors/pyramidScan.h"
#include "detectors/responses.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

// Owning vector of images that hands out raw pointers to the callees.
struct ImageStack {
  std::vector<std::unique_ptr<ImageContent>> owned;
  std::vector<ImageContent *> ptrs;
  ImageContent *add(ImageContent *im) {
    owned.emplace_back(im);
    ptrs.push_back(im);
    return im;
  }
  void addNull() { ptrs.push_back(nullptr); }
  // Frees image k early; its entry becomes null.
  void release(size_t k) {
    owned[k].reset();
    ptrs[k] = nullptr;
  }
};

// Sizes and sampling factors of the pyramid levels: each level is the one
// below resampled by step, until a side is 12 pixels or less.
struct LevelPlan {
  std::vector<int> widths, heights;
  std::vector<float> factors;
};

LevelPlan planLevels(int width, int height, float step) {
  LevelPlan plan;
  plan.widths.push_back(width);
  plan.heights.push_back(height);
  plan.factors.push_back(1.0f);
  while (plan.widths.back() > 12 && plan.heights.back() > 12) {
    const int w = (int)std::rint(plan.widths.back() / step);
    const int h = (int)std::rint(plan.heights.back() / step);
    // A step so close to 1 that rounding keeps the size would never end.
    if (w >= plan.widths.back() && h >= plan.heights.back()) break;
    plan.widths.push_back(w);
    plan.heights.push_back(h);
    plan.factors.push_back(step * plan.factors.back());
  }
  return plan;
}

bool validStep(float step) { return std::isfinite(step) && step > 1; }

// Level images: level 0 is the smoothed input, level 1 level 0 resampled by
// step, every further level the one two below resampled by step^2, so that
// each chain accumulates only one resampling per level. addLevel appends
// level k (the levels below it present).
void addLevel(ImageContent *image, const LevelPlan &plan, float step, size_t k,
              ImageStack &levels) {
  if (k == 0) {
    smoothSqrt(image, levels.add(new ImageContent(image->y(), image->x())));
    return;
  }
  ImageContent *level = levels.add(new ImageContent(plan.heights[k], plan.widths[k]));
  if (k == 1) level->scale(levels.ptrs[0], step, step);
  else level->scale(levels.ptrs[k - 2], step * step, step * step);
}

bool usableImage(ImageContent *image) {
  return image != nullptr && image->x() > 0 && image->y() > 0;
}

}  // namespace

std::vector<float> scaleList(float smin, float smax, float step) {
  std::vector<float> scales;
  if (!std::isfinite(smin) || !std::isfinite(smax) || !validStep(step) || !(smin > 0))
    return scales;
  for (float s = smin; s < smax; s = s * step) scales.push_back(s);
  return scales;
}

void multi_harris(ImageContent *image, FeatureList &list, float threshold, float smin, float smax,
                  float step) {
  if (!usableImage(image)) return;
  ImageContent response(image->y(), image->x());
  for (float s : scaleList(smin, smax, step)) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    harris(image, &response, s, (float)(1.4 * s), 0.05f);
    findMax(&response, list, threshold, s, 1);
  }
}

void multi_hessian(ImageContent *image, FeatureList &list, float threshold, float smin,
                   float smax, float step) {
  if (!usableImage(image)) return;
  ImageContent response(image->y(), image->x());
  for (float s : scaleList(smin, smax, step)) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    hessian(image, &response, s);
    findMax(&response, list, threshold, s, 2);
  }
}

void multi_harris_mask(ImageContent *image, ImageContent *mask, FeatureList &list,
                       float threshold, float smin, float smax, float step) {
  if (!usableImage(image) || mask == nullptr) return;
  if (mask->x() != image->x() || mask->y() != image->y()) {
    reportOut() << "mask and image size are different in multi_harris_mask" << std::endl;
    return;
  }
  const std::vector<float> scales = scaleList(smin, smax, step);
  ImageStack responses;
  for (float s : scales) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    ImageContent *r = responses.add(new ImageContent(image->y(), image->x()));
    harris(image, r, s, (float)(1.4 * s), 0.05f);
  }
  findMaxMask(responses.ptrs, mask, list, threshold, scales, 1);
}

void multi_scale_har(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations) {
  if (!usableImage(image) || !validStep(step)) return;
  const LevelPlan plan = planLevels((int)image->x(), (int)image->y(), step);
  const size_t n = plan.factors.size();
  std::vector<LevelSize> sizes(n);
  for (size_t k = 0; k < n; k++) sizes[k] = {(uint)plan.widths[k], (uint)plan.heights[k], true};
  PyramidScan scan(sizes, plan.factors, n, threshold, iterations != 0 ? 1 : 0);
  // Only the levels from 2 up outlive the scan (the adaptation reads them).
  // The Harris images of a level and each Laplacian live only while they
  // are read: a level's candidates are taken as soon as the level is made,
  // and a Laplacian is made and sampled once every level whose candidates
  // read it has been scanned, three levels further up.
  ImageStack levels;
  auto sampleLaplacian = [&](size_t j) {
    ImageContent *level = levels.ptrs[j];
    // Level 0, the largest, goes once it has seeded levels 1 and 2 and is
    // made again from the input for its Laplacian.
    std::unique_ptr<ImageContent> remade;
    if (level == nullptr && j == 0) {
      remade.reset(new ImageContent(image->y(), image->x()));
      smoothSqrt(image, remade.get());
      level = remade.get();
    }
    ImageContent lap(level->y(), level->x());
    laplacian(level, &lap);
    scan.sample(j, &lap);
    // Level 1 only seeds level 3 and gives its Laplacian.
    if (j == 1) levels.release(j);
  };
  for (size_t k = 0; k < n; k++) {
    addLevel(image, plan, step, k, levels);
    if (k == 2) levels.release(0);
    if (scan.scans(k)) {
      ImageContent *level = levels.ptrs[k];
      const uint h = level->y(), w = level->x();
      ImageContent xx(h, w), xy(h, w), yy(h, w);
      harrisMoments(level, &xx, &xy, &yy);
      scan.collectHarris(k, &xx, &xy, &yy);
    }
    if (k >= kLaplacianLag) sampleLaplacian(k - kLaplacianLag);
  }
  for (size_t j = n > kLaplacianLag ? n - kLaplacianLag : 0; j < n; j++) sampleLaplacian(j);
  scan.finish(list);
  // The adaptation reads only the levels.
  if (iterations > 1) findAffineRegion(levels.ptrs, {}, plan.factors, list, iterations);
}

void multi_scale_hes(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations) {
  if (!usableImage(image) || !validStep(step)) return;
  const LevelPlan plan = planLevels((int)image->x(), (int)image->y(), step);
  const size_t n = plan.factors.size();
  std::vector<LevelSize> sizes(n);
  for (size_t k = 0; k < n; k++) sizes[k] = {(uint)plan.widths[k], (uint)plan.heights[k], true};
  PyramidScan scan(sizes, plan.factors, n, threshold, 2);
  // As in multi_scale_har: a level's determinant lives while it is scanned,
  // its trace (the Laplacian) until the scan is three levels further up.
  ImageStack levels, traces;
  auto sampleTrace = [&](size_t j) {
    scan.sample(j, traces.ptrs[j]);
    traces.release(j);
  };
  for (size_t k = 0; k < n; k++) {
    addLevel(image, plan, step, k, levels);
    // Levels 0 and 1 only seed levels 2 and 3.
    if (k == 2 || k == 3) levels.release(k - 2);
    ImageContent *level = levels.ptrs[k];
    const uint h = level->y(), w = level->x();
    ImageContent *trace = traces.add(new ImageContent(h, w));
    if (scan.scans(k)) {
      ImageContent determinant(h, w);
      hessian(level, &determinant, trace);
      scan.collect(k, &determinant, nullptr, nullptr, nullptr);
    } else {
      hessianTrace(level, trace);  // an unscanned level gives only its trace
    }
    if (k >= kLaplacianLag) sampleTrace(k - kLaplacianLag);
  }
  for (size_t j = n > kLaplacianLag ? n - kLaplacianLag : 0; j < n; j++) sampleTrace(j);
  scan.finish(list);
  reportOut() << "cor nb " << list.size() << std::endl;
  if (iterations > 0) findAffineRegion(levels.ptrs, {}, plan.factors, list, iterations);
}

int getLapMax(const std::vector<ImageContent *> &laplacians, const std::vector<float> &factors,
              unsigned level, unsigned back, unsigned ahead, float x, float y, float &scale) {
  const size_t levels = std::min(laplacians.size(), factors.size());
  const long end = (long)level + (long)ahead;  // levels considered: below level + ahead
  std::vector<float> V;
  V.reserve(levels);
  for (size_t i = 0; i < levels && (long)i < end; i++) {
    ImageContent *L = laplacians[i];
    float u, w;
    if (L != nullptr && insideLaplacianLevel(L->x(), L->y(), factors[i], x, y, u, w))
      V.push_back(L->getValue(u, w));
  }
  return laplacianPeak(V, factors, level, back, end, scale);
}

void harris_lap(std::vector<ImageContent *> responses, std::vector<ImageContent *> xx,
                std::vector<ImageContent *> xy, std::vector<ImageContent *> yy,
                std::vector<ImageContent *> laplacians, std::vector<float> factors,
                FeatureList &list, float threshold, int type) {
  std::vector<LevelSize> sizes;
  for (ImageContent *L : laplacians)
    sizes.push_back(L != nullptr ? LevelSize{L->x(), L->y(), true} : LevelSize{});
  PyramidScan scan(sizes, factors, responses.size(), threshold, type);
  auto at = [](const std::vector<ImageContent *> &images, size_t p) {
    return p < images.size() ? images[p] : nullptr;
  };
  for (size_t p = 0; p < responses.size(); p++)
    if (scan.scans(p)) scan.collect(p, responses[p], at(xx, p), at(xy, p), at(yy, p));
  for (size_t j = 0; j < laplacians.size(); j++) scan.sample(j, laplacians[j]);
  scan.finish(list);
}
