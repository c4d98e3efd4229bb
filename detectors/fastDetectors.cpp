/*
 * Multi-scale Harris and Hessian detection on a pyramid, plus iterative affine shape adaptation of
 * the records found. fastPyramid runs harris_fast or hessian_fast on each level and collects its
 * maxima with findMax. It then maps them back to input coordinates, smooths the level with smooth3
 * and resamples it by 1/1.4 until the next level would be under 20 pixels on a side.
 * findAffineRegion_fast repeatedly warps a fixed-size patch by the current shape Mk and takes its
 * second-moment matrix through getMif, svd and normDf. It folds that into Mk until the matrix
 * stays isotropic for two passes, or rejects the region.
 */
#include "detectors/fastDetectors.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/affineAdaptation.h"
#include "detectors/pointExtraction.h"
#include "detectors/regionPeaks.h"
#include "detectors/responses.h"
#include "gauss_iir/fixed_kernels.h"
#include "matrix/matrix.h"

namespace {

// base^e in float by repeated squaring.
float floatPower(float base, int e) {
  // Example: base 1.4, e 3 gives result 1.4 and base 1.96 on the first step, then result 1.4 *
  // 1.96 = 2.744.
  float result = 1.0f;
  while (e > 0) {
    if (e & 1) result *= base;
    base *= base;
    e >>= 1;
  }
  return result;
}

// Side of the next pyramid level: the size divided by the float 1.4.
uint reducedSide(uint side) { return (uint)((long double)side / (long double)1.4f); }

enum Responses { HarrisOnly, HessianOnly, HarrisAndHessian };

// The pyramid loop shared by the three multi-scale detectors. Level k
// (from 1) is the input resampled by 1.4^(k-1); the last level is the one
// whose successor would have fewer than 20 rows or columns.
void fastPyramid(ImageContent *image, FeatureList &points, Responses kind, float tHar,
                 float tHes) {
  // Any other image type adds nothing to points.
  if (!ImageContent::isGreyFloat(image)) return;
  ImageContent *level = new ImageContent(image->y(), image->x());
  level->set(image);
  ImageContent *response = new ImageContent(image->y(), image->x());
  FeatureList found;
  for (int k = 1;; k++) {
    // Level k has been shrunk k-1 times, so multiplying level coordinates by factor gives input
    // coordinates.
    const float factor = floatPower(1.4f, k - 1);
    switch (kind) {
      case HarrisOnly:
        harris_fast(level, response);
        findMax(response, found, tHar, floatPower(1.4f, k), 1);
        reportOut() << "\rscale " << (double)floatPower(1.4f, k) << "    " << std::flush;
        break;
      case HessianOnly:
        hessian_fast(level, response);
        findMax(response, found, tHes, floatPower(1.4f, k), 2);
        reportOut() << "\rscale " << (double)floatPower(1.4f, k) << "      " << std::flush;
        break;
      case HarrisAndHessian:
        harris_fast(level, response);
        findMax(response, found, tHar, factor, 1);
        reportOut() << "\rscale " << (double)factor << "       " << std::flush;
        hessian_fast(level, response);
        findMax(response, found, tHes, factor, 2);
        break;
    }
    // The records are handed to points, which from then on holds them.
    for (CornerDescriptor *record : found) {
      record->x *= factor;
      record->y *= factor;
      points.push_back(record);
    }
    found.clear();

    // Example: a level 27 pixels wide gives 27 / 1.4 = 19.28, truncated to 19, so this level is
    // the last one.
    const uint w = reducedSide(level->x()), h = reducedSide(level->y());
    if (w < 20 || h < 20) break;
    // The response buffer is reused as scratch for the smoothed level before it is replaced by one
    // of the new size.
    smooth3(level, response);
    delete level;
    level = new ImageContent(h, w);
    level->scale(response, 1.4f, 1.4f);
    delete response;
    response = new ImageContent(h, w);
  }
  delete level;
  delete response;
}

// A second-moment matrix from which a shape can be taken: finite, and
// positive definite (a flat window gives a zero matrix).
bool usableMoment(const Matrix &D) {
  return std::isfinite(D(1, 1)) && std::isfinite(D(2, 2)) && D(2, 2) > 0;
}

}  // namespace

void harris_fast(ImageContent *in, ImageContent *out) {
  if (!ImageContent::sameSizeGreyFloat(in, out)) return;
  const uint h = in->y(), w = in->x();
  ImageContent a(h, w), b(h, w), c(h, w);
  harrisMoments(in, &a, &c, &b);
  const float *A = a.fel[0], *B = b.fel[0], *C = c.fel[0];
  float *o = out->fel[0];
  for (uint i = 0; i < in->size(); i++) {
    // long double keeps the products exact enough; example A = B = 10, C = 0 gives 100 - 0.05 *
    // 400 = 80.
    const long double sum = (long double)A[i] + B[i];
    o[i] = (float)((long double)A[i] * B[i] - (long double)C[i] * C[i] - 0.05L * sum * sum);
  }
}

void hessian_fast(ImageContent *in, ImageContent *out) {
  if (!ImageContent::sameSizeGreyFloat(in, out)) return;
  const uint h = in->y(), w = in->x();
  ImageContent lxx(h, w), lyy(h, w), lxy(h, w);
  dXX7(in, &lxx);
  dYY7(in, &lyy);
  dXY7(in, &lxy);
  const float *xx = lxx.fel[0], *yy = lyy.fel[0], *xy = lxy.fel[0];
  float *o = out->fel[0];
  // The absolute value lets saddles, whose determinant is negative, score as high as blobs.
  for (uint i = 0; i < in->size(); i++) o[i] = std::fabs(xx[i] * yy[i] - xy[i] * xy[i]);
}

void multi_harris_fast(ImageContent *image, FeatureList &points, float threshold) {
  fastPyramid(image, points, HarrisOnly, threshold, 0);
}

void multi_hessian_fast(ImageContent *image, FeatureList &points, float threshold) {
  fastPyramid(image, points, HessianOnly, 0, threshold);
}

void multi_harris_hessian_fast(ImageContent *image, FeatureList &points, float tHar,
                               float tHes) {
  fastPyramid(image, points, HarrisAndHessian, tHar, tHes);
}

int findAffineRegion_fast(ImageContent *image, CornerDescriptor *record) {
  if (!ImageContent::isGreyFloat(image) || record == nullptr) return 0;
  const float x = record->x, y = record->y, s = record->cornerScale;
  float sD, sI, cx, cy;
  int H;
  ImageContent *source = image;
  ImageContent *window = nullptr;
  // Example: s = 2 gives sI = 2.8 and H = 2 * 13 + 1 = 27, while s = 1 gives H = 13, which is
  // raised to 25.
  if (s < 3) {
    sD = s;
    sI = 1.4f * s;
    H = 2 * (int)std::rint(4.5f * sI) + 1;
    if (H <= 24) H = 25;
    cx = x;
    cy = y;
  } else {
    // Large regions are resampled so that their scale becomes 3: the cost
    // of a pass does not grow with the region.
    sD = 3;
    sI = 3 * 1.4f;
    // Here sI = 4.2 and H = 39, so the window is 117 pixels with its centre at 58.
    H = 2 * (int)std::rint(4.5f * sI) + 1;
    window = new ImageContent(3 * H, 3 * H);
    window->interpolate(image, x, y, 3 / s, 3 / s, 0);
    source = window;
    cx = cy = (float)(3 * H / 2);
  }
  ImageContent patch(H, H);
  Matrix Mk, M(2, 2, 0.0), U, D, V;
  Mk.identity(2);
  // Starting both at 0.1 means convergence needs two computed measures, so at least two passes.
  float previous = 0.1f, measure = 0.1f;
  int passes = 0;
  bool converged = false, rejected = false;
  while (!converged && !rejected) {
    // The patch is resampled around the centre through the accumulated shape Mk.
    patch.interpolate(source, cx, cy, (float)Mk(1, 1), (float)Mk(1, 2), (float)Mk(2, 1),
                      (float)Mk(2, 2));
    getMif(&patch, &M, H / 2, H / 2, sI, sD);
    M.svd(U, D, V);
    if (!usableMoment(D)) {
      // No gradient in the window: there is no shape to adapt to.
      rejected = true;
      break;
    }
    normDf(D);
    previous = measure;
    // After normDf the diagonal is normalised, so a measure of 0.02 means the two entries differ
    // by 2%.
    measure = (float)(1 - D(1, 1) / D(2, 2));
    // The normalised inverse square root of the moment matrix is applied on top of the shape so
    // far.
    Mk = (V * D * V.transpose()) * Mk;
    float l1, l2;
    eigenf(Mk, l1, l2);
    // A shape more than 7:1 elongated, or 16 passes without converging, ends the region.
    if (passes > 15 || l1 / l2 > 7) {
      rejected = true;
      break;
    }
    if (measure < 0.03f && previous < 0.03f) converged = true;
    passes++;
  }
  delete window;
  if (rejected) return 0;
  // Mk is a product of matrices and need not be symmetric; rebuilding it as V D V^T makes it
  // symmetric with the same determinant 1.
  Mk.svd(U, D, V);
  if (D(1, 1) / D(2, 2) > 7) return 0;
  Mk = V * D * V.transpose();
  record->mi11 = (float)Mk(1, 1);
  record->mi12 = (float)Mk(1, 2);
  record->mi21 = (float)Mk(2, 1);
  record->mi22 = (float)Mk(2, 2);
  return passes;
}

void findAffineRegion_fast(ImageContent *image, FeatureList &points) {
  // n stays the original count for the progress line while the list shrinks.
  const size_t n = points.size();
  size_t j = 0;
  // j advances only on kept records; after an erase, the next record moves into slot j.
  while (j < points.size()) {
    CornerDescriptor *record = points[j];
    reportOut() << "\rAffine point " << j << " of " << n << " x:" << record->x << " y:" << record->y
              << "  scale:" << record->cornerScale << "  type: " << record->point_type << "  ";
    const int passes = findAffineRegion_fast(image, record);
    if (passes > 0) {
      reportOut() << "  m11: " << record->mi11 << "  iterations: " << passes << "     "
                << std::flush;
      j++;
    } else {
      reportOut() << "  rejected" << std::flush;
      delete record;
      points.erase(points.begin() + (long)j);
    }
  }
}

void getMif(ImageContent *patch, Matrix *mu, int x, int y, float sI, float sD) {
  getMi(patch, mu, x, y, sI, sD);
}

void eigenf(Matrix M, float &larger, float &smaller) { eigen(M, larger, smaller); }

void normDf(Matrix &D) { normD(D); }
