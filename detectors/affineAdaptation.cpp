// Iterative affine shape adaptation of single regions and the scale searches
// and small 2x2 operations it is built from.
#include "detectors/affineAdaptation.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/regionPeaks.h"
#include "gauss_iir/gauss_masks.h"
#include "matrix/matrix.h"

namespace {

const double kIntegrationFactor = 1.4;  // sI = 1.4 s, and doubleScale on entry
const float kPatchFactor = 4.5f;        // patch width 2 rint(4.5 sI) + 1
const int kSmallestPatch = 25;
const float kIsotropy = 0.05f;  // convergence of the isotropy measure; Harris weight
const float kLongest = 8;       // largest axis ratio of the transform
const int kLastIteration = 20;  // an iteration counter above this fails
const double kSmallestAxis = 1;  // pixels: the smallest minor semi-axis kept
const float kLargestScale = 25; // the list driver drops larger regions
// Selected scales stay below 35 (and entry scales below 35 through the list
// driver), so patches stay below 441 pixels; anything wider comes from a
// record handed in directly with an absurd scale and is refused.
const int kWidestPatch = 1001;

// A w x w patch of the image around (x, y) through the transform M.
void samplePatch(ImageContent &patch, ImageContent *image, float x, float y, const Matrix &M) {
  patch.interpolate(image, x, y, (float)M(1, 1), (float)M(1, 2), (float)M(2, 1), (float)M(2, 2));
}

// Frees one record the way lists release their records (groups included).
void deleteRecord(CornerDescriptor *record) {
  FeatureList one{record};
  deleteCorners(one);
}

void reportFailure(int k, int found, const CornerDescriptor *record, float s) {
  reportOut() << "not converging " << k << " ok " << found << " scale_det " << record->cornerScale
            << " scale_sel " << s << std::endl;
}

}  // namespace

void normD(Matrix &D) {
  D(2, 2) = 1 / std::sqrt(D(2, 2));
  D(1, 1) = 1 / std::sqrt(D(1, 1));
  const float n = (float)std::sqrt(D(1, 1) * D(2, 2));
  D(2, 2) = D(2, 2) / n;
  D(1, 1) = D(1, 1) / n;
}

void eigen(Matrix M, float &larger, float &smaller) {
  const float tr = (float)(M(1, 1) + M(2, 2));
  const double det = M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2);
  const float r = (float)std::sqrt(tr * tr - 4 * det);
  larger = 0.5f * (tr + r);
  smaller = 0.5f * (tr - r);
}

void invMi(Matrix *M) {
  if (M == nullptr || !M->isSize(2, 2) || !allFinite(*M) || !((*M)(1, 1) > 0) ||
      !((*M)(1, 1) * (*M)(2, 2) - (*M)(1, 2) * (*M)(2, 1) > 0)) {
    reportOut() << "invMi: matrix is not positive definite" << std::endl;
    return;
  }
  const Matrix L = M->choleskiL();
  reportOut() << "miL1" << std::endl << 1 / L(1, 1) << std::endl;
  reportOut() << "miL2" << std::endl << 1 / L(2, 2) << std::endl;
  // The upper factor is computed as well; only the lower one is reported.
  (void)M->choleskiU();
}

void write(ImageContent *image, const char *name, int x, int y) {
  if (image == nullptr || name == nullptr) return;
  if (image->fel != nullptr) {
    const long w = image->x(), h = image->y();
    auto mark = [&](long row, long col, float v) {
      if (row >= 0 && row < h && col >= 0 && col < w) image->fel[row][col] = v;
    };
    for (int j = 0; j < 5; j++) {
      mark((long)y - 2 + j, x, 255);
      mark(y, (long)x - 2 + j, 0);
    }
  }
  image->write(name);
}

float func(const char *name, int c, ImageContent *patch, float sigma) {
  if (name == nullptr) return 0;
  const float s2 = sigma * sigma;
  if (std::strcmp(name, "lapf") == 0) return s2 * dXX_YYf(c, c, patch, sigma);
  if (std::strcmp(name, "har2") == 0) {
    const float lxx = s2 * dXXf(c, c, patch, sigma);
    const float lyy = s2 * dYYf(c, c, patch, sigma);
    const float lxy = s2 * dXYf(c, c, patch, sigma);
    return (float)((lxx * lyy - lxy * lxy) - 0.05 * (lxx + lyy) * (lxx + lyy));
  }
  return 0;
}

float searchIntegScale(const char *name, ImageContent *image, CornerDescriptor *record,
                       Matrix M) {
  if (record == nullptr) return 0;
  const float s0 = record->doubleScale;
  if (!(s0 > 0) || !std::isfinite(s0)) return 0;
  const float x = record->x, y = record->y;
  if (image == nullptr || !std::isfinite(x) || !std::isfinite(y) || !M.isSize(2, 2) ||
      !allFinite(M))
    return s0;

  float rmax = 35 / s0;
  if (rmax > 1.6f) rmax = 1.6f;
  const int w = 2 * (int)std::rint(3 * rmax * s0) + 1;  // rmax s0 <= 35
  const int c = w / 2;
  std::vector<float> maxima, minima;
  {
    ImageContent patch(w, w);
    samplePatch(patch, image, x, y, M);
    // Factors 0.4, 0.4 x 1.123, ... while below rmax; the first two always.
    std::vector<float> factors{0.4f, (float)(0.4f * 1.123)};
    for (;;) {
      const float next = (float)(factors.back() * 1.123);
      if (!(next < rmax)) break;
      factors.push_back(next);
    }
    std::vector<float> R;
    for (float f : factors) R.push_back(func(name, c, &patch, f * s0));
    for (size_t j = 1; j + 1 < R.size(); j++) {
      const float scale = (float)(factors[j + 1] * s0 / 1.123);
      if (R[j] > R[j - 1] && R[j] > R[j + 1] && std::fabs(R[j]) > 3)
        maxima.push_back(scale);
      else if (R[j] < R[j - 1] && R[j] < R[j + 1] && std::fabs(R[j]) > 3)
        minima.push_back(-scale);
    }
  }

  // The extremum nearest to s0 in the ratio sense, preferring the record's
  // kind; ties keep the earlier value.
  float best = 200, sel = 0;
  auto nearest = [&](const std::vector<float> &values) {
    for (float m : values) {
      float t = std::fabs(m) / s0;
      if (t < 1) t = 1 / t;
      if (t < best) {
        best = t;
        sel = m;
      }
    }
  };
  if (record->extremum_type == 1) nearest(maxima);
  else if (record->extremum_type == -1) nearest(minima);
  if (sel == 0) {
    nearest(maxima);
    nearest(minima);
  }
  if (sel == 0) return s0;
  record->extremum_type = sel > 0 ? 1 : -1;
  record->doubleScale = std::fabs(sel);
  return std::fabs(sel);
}

void getAnisotropy(ImageContent *patch, ImageContent *gxx, ImageContent *gyy, ImageContent *gxy,
                   float sD, float sI, Matrix &mu) {
  mu.create(2, 2, 0.0);
  if (!gradientProducts(patch, sD, gxx, gyy, gxy)) return;
  const int c = (int)patch->y() / 2;
  mu(1, 1) = smoothf(c, c, gxx, sI);
  mu(2, 2) = smoothf(c, c, gyy, sI);
  mu(1, 2) = mu(2, 1) = smoothf(c, c, gxy, sI);
}

float searchDerivScale(ImageContent *patch, float sI, Matrix *out) {
  if (patch == nullptr || patch->size() == 0 || out == nullptr) return 0;
  const uint rows = patch->y(), cols = patch->x();
  ImageContent gxx(rows, cols), gyy(rows, cols), gxy(rows, cols);
  Matrix mu(2, 2, 0.0);
  float best = 0, result = 0;
  for (float sD = (float)(sI / 1.5); sD > sI / 2.1; sD = (float)(sD / 1.1)) {
    getAnisotropy(patch, &gxx, &gyy, &gxy, sD, sI, mu);
    float l1, l2;
    eigen(mu, l1, l2);
    if (l2 / l1 > best) {
      best = l2 / l1;
      result = sD;
      *out = mu;
    }
  }
  return result;
}

int findAffineRegion(ImageContent *image, CornerDescriptor *record) {
  if (image == nullptr || record == nullptr) return 0;
  record->doubleScale = (float)(kIntegrationFactor * record->cornerScale);
  Matrix M;
  M.identity(2);
  Matrix mu(2, 2, 0.0), U, D, V;
  float q = 0.1f, qprev = 0.1f, s = 0;
  int k = 0, found = 0;
  bool converged = false;
  if (!std::isfinite(record->x) || !std::isfinite(record->y)) {
    reportFailure(k, found, record, s);
    return 0;
  }
  while (!converged) {
    s = searchIntegScale("lapf", image, record, M);
    if (kIntegrationFactor * s == 0) {
      reportOut() << "no maxima " << std::endl;
      return 0;
    }
    const float sI = (float)(kIntegrationFactor * s);
    const float half = std::rint(kPatchFactor * sI);
    if (!(half < kWidestPatch / 2)) {
      reportFailure(k, found, record, s);
      return 0;
    }
    int w = 2 * (int)half + 1;
    if (w <= 24) w = kSmallestPatch;
    int dx = 0, dy = 0;
    {
      ImageContent patch(w, w);
      samplePatch(patch, image, record->x, record->y, M);
      if (record->point_type == 1) {
        found = harris_mi(&patch, &mu, dx, dy, s, sI, kIsotropy, 0);
      } else if (record->point_type == 2) {
        found = peakpick(&patch, &mu, dx, dy, s, sI);
      } else {
        reportOut() << "wrong point type " << std::endl;
        return 0;
      }
    }
    // Move the point by the peak offset mapped into the image.
    record->x = record->x + (float)(M(1, 1) * dx + M(1, 2) * dy);
    record->y = record->y + (float)(M(2, 1) * dx + M(2, 2) * dy);

    // A second-moment matrix without a finite inverse square root (a flat or
    // cut-off patch) cannot shape the region: the adaptation fails, and a
    // position that is no longer finite is never sampled.
    bool usable = std::isfinite(record->x) && std::isfinite(record->y) && allFinite(mu);
    if (usable) {
      mu.svd(U, D, V);
      usable = D(2, 2) > 0;
    }
    if (usable) {
      normD(D);
      usable = allFinite(D) && D(1, 1) > 0 && D(2, 2) > 0;
    }
    if (usable) {
      qprev = q;
      q = (float)(1 - D(1, 1) / D(2, 2));
      M = V * D * V.transpose() * M;
      usable = allFinite(M);
    }
    if (!usable) {
      reportFailure(k, found, record, s);
      return 0;
    }
    float l1, l2;
    eigen(M, l1, l2);
    if (k > kLastIteration || l1 / l2 > kLongest || found == 0) {
      reportFailure(k, found, record, s);
      return 0;
    }
    if (q < kIsotropy && qprev < kIsotropy) converged = true;
    k++;
  }

  M.svd(U, D, V);
  const double ratio = D(1, 1) / D(2, 2);
  if (ratio > kLongest) {
    reportOut() << "too long " << ratio << " " << k << std::endl;
    return 0;
  }
  // The scale search follows the nearest Laplacian extremum from iteration to
  // iteration and can walk far below the entry scale, down to regions whose
  // minor semi-axis is a fraction of a pixel. Derivatives sampled below a
  // pixel measure interpolation, not structure: such a region has not been
  // adapted, and it fails like a diverging one.
  const double minorAxis = s * D(2, 2);
  if (!(minorAxis >= kSmallestAxis)) {
    reportOut() << "too small " << minorAxis << " " << k << std::endl;
    return 0;
  }
  // The symmetric factor of M = (U V^T)(V D V^T); it does not depend on the
  // signs the decomposition gives its singular vectors.
  const Matrix shape = V * D * V.transpose();
  record->mi11 = (float)shape(1, 1);
  record->mi12 = (float)shape(1, 2);
  record->mi21 = (float)shape(2, 1);
  record->mi22 = (float)shape(2, 2);
  record->cornerScale = s;
  computeAngle(image, record);
  return k;
}

void findAffineRegion(ImageContent *image, FeatureList &list) {
  const size_t n = list.size();
  int c = 0;
  // The records kept are compacted to the front in their order; kept is
  // also the position a record has in the list as it shrinks.
  size_t kept = 0;
  for (size_t i = 0; i < n; i++) {
    CornerDescriptor *r = list[i];
    if (!(r->cornerScale < kLargestScale)) {
      deleteRecord(r);
      continue;
    }
    reportOut() << c << " of " << n << " CORNER aff " << kept << " " << r->x << " " << r->y << "  "
              << r->cornerScale << " type " << r->point_type << std::endl;
    const int l = findAffineRegion(image, r);
    c++;
    if (l != 0) {
      reportOut() << c << " of " << n << " CORNER aff " << kept << " " << r->x << " " << r->y << "  "
                << r->cornerScale << "  " << r->mi11 << "   l " << l << std::endl;
      list[kept++] = r;
    } else {
      deleteRecord(r);
    }
  }
  list.resize(kept);
  reportOut() << "nb  circ corners " << c << std::endl;
}
