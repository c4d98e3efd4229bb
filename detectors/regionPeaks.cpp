// Response peaks nearest to a patch centre with the second-moment matrix
// there, and the orientation of an adapted region in its normalised frame.
#include "detectors/regionPeaks.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "gauss_iir/gauss_masks.h"
#include "gauss_iir/recursive_gauss.h"
#include "matrix/matrix.h"

namespace {

// Least response of a peak.
const float kPeakThreshold = 200.0f;

bool isSquareFloatPatch(ImageContent *patch) {
  return patch != nullptr && patch->fel != nullptr && patch->size() > 0 &&
         patch->x() == patch->y();
}

// Strict 3x3 local maximum above the peak threshold (the caller keeps the
// pixel off the image border).
bool isPeak(float **R, int r, int q) {
  const float v = R[r][q];
  if (!(v > kPeakThreshold)) return false;
  for (int i = -1; i <= 1; i++)
    for (int j = -1; j <= 1; j++)
      if ((i != 0 || j != 0) && !(v > R[r + i][q + j])) return false;
  return true;
}

// Peak of R nearest to (c, c) in rows and columns lo..n-1-lo, strictly closer
// than half the patch width; ties keep the first one in row-major order.
int nearestPeak(ImageContent *R, int lo, int &dx, int &dy) {
  const int rows = (int)R->y(), cols = (int)R->x(), c = rows / 2;
  dx = dy = 0;
  int found = 0;
  float best = (0.5f * cols) * (0.5f * cols);
  for (int r = lo; r <= rows - 1 - lo; r++)
    for (int q = lo; q <= cols - 1 - lo; q++) {
      if (!isPeak(R->fel, r, q)) continue;
      const float d = (float)((q - c) * (q - c) + (r - c) * (r - c));
      if (d < best) {
        found = 1;
        dx = q - c;
        dy = r - c;
        best = d;
      }
    }
  return found;
}

void setMu(Matrix *mu, float xx, float yy, float xy) {
  mu->create(2, 2);
  (*mu)(1, 1) = xx;
  (*mu)(2, 2) = yy;
  (*mu)(1, 2) = (*mu)(2, 1) = xy;
}

// Photometric normalisation of a square patch with a circular mask of the
// patch's own size (same shape as the shared patch mask): mean and spread of
// the pixels inside the disc; pixels become (50 / sd)(v - m) + 128 clamped
// to 0..255, or 128 when there is no spread.
void normalizeInOwnDisc(ImageContent *patch) {
  const int n = (int)patch->y(), c = n / 2;
  const long r2 = (long)c * c;
  double sum = 0;
  long count = 0;
  for (int r = 0; r < n; r++)
    for (int q = 0; q < n; q++)
      if ((long)(r - c) * (r - c) + (long)(q - c) * (q - c) < r2) {
        sum += patch->fel[r][q];
        count++;
      }
  double mean = count > 0 ? sum / count : 0, var = 0;
  for (int r = 0; r < n; r++)
    for (int q = 0; q < n; q++)
      if ((long)(r - c) * (r - c) + (long)(q - c) * (q - c) < r2) {
        const double d = mean - patch->fel[r][q];
        var += d * d;
      }
  const double sd = count > 0 ? std::sqrt(var / count) : 0;
  float *p = patch->fel[0];
  const bool spread = sd > 0 && std::isfinite(sd);
  for (uint i = 0; i < patch->size(); i++) {
    const double v = spread ? 50 / sd * (p[i] - mean) + 128 : 128;
    p[i] = (float)std::fmin(255.0, std::fmax(0.0, v));
  }
}

}  // namespace

bool gradientProducts(ImageContent *patch, float sD, ImageContent *gxx, ImageContent *gyy,
                      ImageContent *gxy) {
  for (ImageContent *im : {patch, gxx, gyy, gxy})
    if (im == nullptr || im->fel == nullptr || im->x() != patch->x() || im->y() != patch->y() ||
        im->size() == 0)
      return false;
  dX(patch, gxx, sD);
  dY(patch, gyy, sD);
  float *px = gxx->fel[0], *py = gyy->fel[0], *pxy = gxy->fel[0];
  for (uint i = 0; i < patch->size(); i++) {
    const float gx = sD * px[i], gy = sD * py[i];
    px[i] = gx * gx;
    py[i] = gy * gy;
    pxy[i] = gx * gy;
  }
  return true;
}

void getMi(ImageContent *patch, Matrix *mu, int x, int y, float sI, float sD) {
  if (patch == nullptr || patch->fel == nullptr || patch->size() == 0 || mu == nullptr) return;
  const uint rows = patch->y(), cols = patch->x();
  ImageContent gxx(rows, cols), gyy(rows, cols), gxy(rows, cols);
  gradientProducts(patch, sD, &gxx, &gyy, &gxy);
  setMu(mu, smoothf(x, y, &gxx, sI), smoothf(x, y, &gyy, sI), smoothf(x, y, &gxy, sI));
}

int peakpick(ImageContent *patch, Matrix *mu, int &dx, int &dy, float sD, float sI) {
  dx = dy = 0;
  if (!isSquareFloatPatch(patch) || mu == nullptr) return 0;
  const uint n = patch->y();
  ImageContent response(n, n);
  {
    ImageContent xx(n, n), yy(n, n), xy(n, n);
    dXX(patch, &xx, sD);
    dYY(patch, &yy, sD);
    dXY(patch, &xy, sD);
    const float s2 = sD * sD;
    for (uint i = 0; i < patch->size(); i++) {
      const float lxx = s2 * xx.fel[0][i], lyy = s2 * yy.fel[0][i], lxy = s2 * xy.fel[0][i];
      response.fel[0][i] = std::fabs(lxx * lyy - lxy * lxy);
    }
  }
  if (n <= 10) return 0;
  const int found = nearestPeak(&response, 5, dx, dy);
  if (found) {
    const int c = (int)n / 2;
    getMi(patch, mu, c + dx, c + dy, sI, sD);
  }
  return found;
}

int harris_mi(ImageContent *patch, Matrix *mu, int &dx, int &dy, float sD, float sI, float alpha,
              int mode) {
  if (!isSquareFloatPatch(patch) || mu == nullptr) {
    if (mode == 0) dx = dy = 0;
    return 0;
  }
  const uint n = patch->y();
  const int c = (int)n / 2;
  ImageContent gxx(n, n), gyy(n, n), gxy(n, n);
  gradientProducts(patch, sD, &gxx, &gyy, &gxy);
  if (mode != 0) {
    setMu(mu, smoothf(c, c, &gxx, sI), smoothf(c, c, &gyy, sI), smoothf(c, c, &gxy, sI));
    return 1;
  }
  // Whole-image smoothing in place: the unsmoothed products are not needed.
  smooth(&gxx, &gxx, sI);
  smooth(&gyy, &gyy, sI);
  smooth(&gxy, &gxy, sI);
  ImageContent H(n, n);
  for (uint i = 0; i < patch->size(); i++) {
    const float a = gxx.fel[0][i], b = gyy.fel[0][i], cc = gxy.fel[0][i];
    H.fel[0][i] = (a * b - cc * cc) - alpha * (a + b) * (a + b);
  }
  dx = dy = 0;
  int found = 0;
  if (n > 6) found = nearestPeak(&H, 3, dx, dy);
  setMu(mu, gxx.fel[c + dy][c + dx], gyy.fel[c + dy][c + dx], gxy.fel[c + dy][c + dx]);
  return found;
}

void computeAngle(ImageContent *image, CornerDescriptor *record) {
  if (image == nullptr || image->fel == nullptr || record == nullptr) return;
  const int n = 61;                 // 2 rint(3 x 10) + 1: region of scale 10 at the centre
  const float k = 2 * record->cornerScale / 10;
  ImageContent patch(n, n);
  patch.interpolate(image, record->x, record->y, k * record->mi11, k * record->mi12,
                    k * record->mi12, k * record->mi22);
  normalizeInOwnDisc(&patch);
  ImageContent gx(n, n), gy(n, n);
  const float gradientScale = (float)(10 / 1.8);
  dX(&patch, &gx, gradientScale);
  dY(&patch, &gy, gradientScale);
  for (uint i = 0; i < patch.size(); i++) patch.fel[0][i] = std::atan2(gy.fel[0][i], gx.fel[0][i]);

  const float x = record->x, y = record->y, s = record->cornerScale;
  record->x = 30;
  record->y = 30;
  record->cornerScale = 10;
  record->Corner::computeAngle(&patch);
  record->x = x;
  record->y = y;
  record->cornerScale = s;
}

void computeAngle(ImageContent *image, FeatureList &list) {
  for (size_t i = 0; i < list.size(); i++) {
    reportOut() << "\rangle " << i << " of " << list.size() << "   " << std::flush;
    list[i]->computeHistAngle(image);
  }
  reportOut() << std::endl;
}
