#include "detectors/drawing.h"

#include <cmath>
#include <cstdlib>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/pointExtraction.h"
#include "matrix/matrix.h"

namespace {

// The mark drawAffineCorners draws with: no 8-bit image holds it.
const float kMarkValue = 400.0f;

// Coordinates are kept well inside int so that offsets never overflow.
const double kMaxCoordinate = 1e6;

// Nearest integer, halves to even. Results beyond +-1e9 (and NaN) are held
// at +-1e9: far outside any image, yet coordinates plus offsets stay in int.
int rintInt(double v) {
  v = std::rint(v);
  if (v > 1e9) return 1000000000;
  if (!(v > -1e9)) return -1000000000;
  return (int)v;
}

// A radius limited to -1..limit: beyond the limit nothing more can be drawn,
// and any negative radius draws nothing.
double clampRadius(double r, double limit) { return std::fmax(-1.0, std::fmin(r, limit)); }

// Radii beyond this cannot reach the image from the centre: every point of a
// ring or ellipse axis step k lies at least k pixels from the centre.
int reachLimit(const ImageContent *image, int cx, int cy) {
  return (int)image->x() + (int)image->y() + std::abs(cx) + std::abs(cy) + 2;
}

bool hasGreyFloatPlane(const ImageContent *image) {
  return image && image->fel && image->x() > 0 && image->y() > 0;
}

// Record centre truncated toward zero; false for positions no pixel has.
bool recordCentre(const CornerDescriptor *record, int &cx, int &cy) {
  if (!record || !std::isfinite(record->x) || !std::isfinite(record->y)) return false;
  if (std::fabs(record->x) > kMaxCoordinate || std::fabs(record->y) > kMaxCoordinate) return false;
  cx = (int)record->x;
  cy = (int)record->y;
  return true;
}

// Sets (column, row) when it lies in lo..size-1 in both directions.
void plot(ImageContent *image, int column, int row, float value, int lo) {
  if (column >= lo && column < (int)image->x() && row >= lo && row < (int)image->y())
    image->fel[row][column] = value;
}

// Cross of the record forms: both arms need the centre and the arm pixel
// in 1..size-1.
void recordCross(ImageContent *image, int cx, int cy, float value) {
  int cols = (int)image->x(), rows = (int)image->y();
  for (int j = -2; j <= 2; j++) {
    bool inside = cy >= 1 && cy < rows && cy + j >= 1 && cy + j < rows && cx >= 1 && cx < cols &&
                  cx + j >= 1 && cx + j < cols;
    if (!inside) continue;
    image->fel[cy + j][cx] = value;
    image->fel[cy][cx + j] = value;
  }
}

// Cross of the other forms: row y at columns x-2..x+2, then column x at rows
// y-2..y+2, each pixel when inside the image.
void plainCross(ImageContent *image, int x, int y, float value) {
  for (int j = -2; j <= 2; j++) plot(image, x + j, y, value, 0);
  for (int j = -2; j <= 2; j++) plot(image, x, y + j, value, 0);
}

// Ring of radius r by eight-fold symmetry, in 1..size-1.
void ring(ImageContent *image, int cx, int cy, float r, float value) {
  if (!std::isfinite(r)) return;
  int n = rintInt(clampRadius(r, reachLimit(image, cx, cy)));
  float r2 = r * r;
  for (int i = 0; i <= n; i++) {
    float d = r2 - (float)((double)i * i);
    if (d < 0) continue;
    int h = rintInt(std::sqrt((double)d));
    plot(image, cx + i, cy + h, value, 1);
    plot(image, cx + i, cy - h, value, 1);
    plot(image, cx - i, cy + h, value, 1);
    plot(image, cx - i, cy - h, value, 1);
    plot(image, cx + h, cy + i, value, 1);
    plot(image, cx - h, cy + i, value, 1);
    plot(image, cx + h, cy - i, value, 1);
    plot(image, cx - h, cy - i, value, 1);
  }
}

// Ellipse of semi-axes a, b along the columns of V; the second half starts
// at w = firstW. Points land in 0..size-1.
void ellipse(ImageContent *image, int cx, int cy, float a, float b, const Matrix &V, int firstW,
             float value) {
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  double v11 = V(1, 1), v12 = V(1, 2), v21 = V(2, 1), v22 = V(2, 2);
  auto plotAxes = [&](double u, double w) {
    plot(image, cx + rintInt(v11 * u + v12 * w), cy + rintInt(v21 * u + v22 * w), value, 0);
  };
  auto plotFour = [&](double u, double w) {
    plotAxes(u, w);
    plotAxes(u, -w);
    plotAxes(-u, w);
    plotAxes(-u, -w);
  };
  float limit = (float)reachLimit(image, cx, cy);
  // The outline is computed in float; axes whose squares leave the float
  // range (beyond 1e19 or below 1e-19) are computed in double instead.
  float a2 = a * a, b2 = b * b;
  bool inFloat = std::isfinite(a2) && std::isfinite(b2) && (a == 0 || a2 > 0) && (b == 0 || b2 > 0);
  if (a > 0) {
    for (float u = 0; u < a && u <= limit; u++) {
      double w;
      if (inFloat)
        w = std::sqrt(std::fmax(b2 - (b2 / a2) * u * u, 0.0f));
      else
        w = std::sqrt(std::fmax((double)b * b - ((double)b * b / ((double)a * a)) * u * u, 0.0));
      // (Rounding can leave a tiny negative square at the end of the axis.)
      plotFour(u, w);
    }
  }
  for (float w = (float)firstW; w < b && w <= limit; w++) {
    double u;
    if (inFloat)
      u = std::sqrt(std::fmax(a2 - (a2 / b2) * w * w, 0.0f));
    else
      u = std::sqrt(std::fmax((double)a * a - ((double)a * a / ((double)b * b)) * w * w, 0.0));
    plotFour(rintInt(u), w);
  }
}

// Semi-axes and axes of a region of scale s and shape S.
bool ellipseAxes(float m11, float m12, float m21, float m22, float s, float &a, float &b,
                 Matrix &V) {
  float values[5] = {m11, m12, m21, m22, s};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  Matrix S(2, 2), U, D;
  S(1, 1) = m11;
  S(1, 2) = m12;
  S(2, 1) = m21;
  S(2, 2) = m22;
  S.svd(U, D, V);
  a = (float)(s * D(1, 1));
  b = (float)(s * D(2, 2));
  return std::isfinite(a) && std::isfinite(b);
}

}  // namespace

void displayCircle(ImageContent *image, const CornerDescriptor *record, float value) {
  displayCircleOfRadius(image, record, record ? 3 * record->cornerScale : 0.0f, value);
}

void displayCircleOfRadius(ImageContent *image, const CornerDescriptor *record, float R,
                           float value) {
  int cx, cy;
  if (!hasGreyFloatPlane(image) || !recordCentre(record, cx, cy)) return;
  recordCross(image, cx, cy, value);
  if (!std::isfinite(R)) return;
  // Black halo: rings from R - 1 to R + 1 in steps of 0.2. The step count is
  // bounded so that a radius too large for the step to show still ends.
  float r = R - 1;
  for (int step = 0; step < 12 && r <= R + 1; step++) {
    ring(image, cx, cy, r, 0.0f);
    r = (float)(r + 0.2);
  }
  ring(image, cx, cy, R, value);
}

void displayCircle(ImageContent *image, int x, int y, float radius) {
  if (!hasGreyFloatPlane(image) || !std::isfinite(radius)) return;
  if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate) return;
  int n = rintInt(clampRadius(radius, reachLimit(image, x, y)));
  plainCross(image, x, y, 255);
  for (int i = -n; i <= n; i++) {
    int h = rintInt(std::sqrt((double)n * n - (double)i * i));
    plot(image, x + i, y - h, 255, 0);
    plot(image, x + i, y + h, 255, 0);
    plot(image, x - h, y + i, 255, 0);
    plot(image, x + h, y + i, 255, 0);
  }
}

void displayEllipse(ImageContent *image, const CornerDescriptor *record, float value) {
  int cx, cy;
  if (!hasGreyFloatPlane(image) || !recordCentre(record, cx, cy)) return;
  recordCross(image, cx, cy, value);
  float a, b;
  Matrix V;
  if (!ellipseAxes(record->mi11, record->mi12, record->mi21, record->mi22, record->cornerScale, a,
                   b, V))
    return;
  ellipse(image, cx, cy, a, b, V, 0, value);
}

void displayEllipse(ImageContent *image, int x, int y, float s, float m11, float m12, float m21,
                    float m22, float value) {
  if (!hasGreyFloatPlane(image)) return;
  if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate) return;
  plainCross(image, x, y, value);
  float a, b;
  Matrix V;
  if (!ellipseAxes(m11, m12, m21, m22, s, a, b, V)) return;
  ellipse(image, x, y, a, b, V, 1, value);
}

void displayEllipse(ImageContent *image, const Matrix *A, int x, int y, float s) {
  if (!hasGreyFloatPlane(image)) return;
  if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate) return;
  plainCross(image, x, y, 255);
  if (!A || A->nrows != 2 || A->ncols != 2 || !std::isfinite(s)) return;
  // An image-sized bound keeps absurd scales from looping for ever; A may
  // shrink the circle, so the bound is generous.
  int n = 3 * rintInt(clampRadius(s, 4.0 * reachLimit(image, x, y)));
  Matrix copy(*A);
  for (int i = -n; i <= n; i++) {
    int h = rintInt(std::sqrt((double)n * n - (double)i * i));
    int p[2][2] = {{i, h}, {h, i}};
    for (auto &v : p) {
      double q1 = copy(1, 1) * v[0] + copy(1, 2) * v[1];
      double q2 = copy(2, 1) * v[0] + copy(2, 2) * v[1];
      if (!std::isfinite(q1) || !std::isfinite(q2) || std::fabs(q1) > kMaxCoordinate ||
          std::fabs(q2) > kMaxCoordinate)
        continue;
      int c = rintInt(q1), r = rintInt(q2);
      plot(image, x + c, y + r, 255, 1);
      plot(image, x - c, y - r, 255, 1);
    }
  }
}

bool drawAffineCorners(ImageContent *image, FeatureList list, const char *name, float) {
  if (!hasGreyFloatPlane(image) || !name) {
    reportOut() << "drawAffineCorners: needs a grey float image and a file name" << std::endl;
    return false;
  }
  ImageContent *colour = affineCornersImage(image, list, displayCircle);
  const bool written = colour->writePNG(name) == 0;
  delete colour;
  return written;
}

ImageContent *affineCornersImage(ImageContent *image, const FeatureList &list,
                                 CircleRenderer circle, EllipseRenderer ellipse) {
  if (!hasGreyFloatPlane(image) || !circle || !ellipse) return nullptr;
  ImageContent *copy = new ImageContent(image);
  for (const CornerDescriptor *record : list) {
    if (!record) continue;
    if (record->mi11 == 1 && record->mi22 == 1)
      circle(copy, record, kMarkValue);
    else
      ellipse(copy, record, kMarkValue);
  }
  ImageContent *colour = new ImageContent(copy->y(), copy->x(), "3uchar");
  for (uint i = 0; i < copy->size(); i++) {
    float v = copy->fel[0][i];
    if (v == kMarkValue) {
      colour->belr[0][i] = 255;
      colour->belg[0][i] = 255;
      colour->belb[0][i] = 0;
    } else {
      unsigned char grey = floatToByte(v);
      colour->belr[0][i] = grey;
      colour->belg[0][i] = grey;
      colour->belb[0][i] = grey;
    }
  }
  delete copy;
  return colour;
}

void drawCorners(ImageContent *image, FeatureList &list, const char *name, float value) {
  if (!hasGreyFloatPlane(image) || !name) {
    reportOut() << "drawCorners: needs a grey float image and a file name" << std::endl;
    return;
  }
  ImageContent *out = cornersImage(image, list, value);
  out->write(name);
  delete out;
}

ImageContent *cornersImage(ImageContent *image, const FeatureList &list, float value) {
  if (!hasGreyFloatPlane(image)) return nullptr;
  int cols = (int)image->x(), rows = (int)image->y();
  ImageContent *out = new ImageContent(image->y(), image->x(), "float", 0.0f);
  for (uint i = 0; i < image->size(); i++)
    if (image->fel[0][i] > 0) out->fel[0][i] = image->fel[0][i];
  const int margin = 4;
  auto set = [&](int col, int row) {
    if (check(col, row, cols, rows, margin)) out->fel[row][col] = value;
  };
  for (const CornerDescriptor *record : list) {
    int col, row;
    if (!recordCentre(record, col, row) || !check(col, row, cols, rows, margin)) continue;
    for (int j = -2; j <= 2; j++) out->fel[row + j][col] = value;
    for (int j = -2; j <= 2; j++) out->fel[row][col + j] = value;
    if (!std::isfinite(record->cornerScale)) continue;
    int R = rintInt(clampRadius(record->cornerScale, cols + rows));
    for (int j = -R; j <= R; j++) {
      int c = rintInt(std::sqrt((double)R * R - (double)j * j));
      set(col + j, row + c);
      set(col + j, row - c);
      set(col + c, row + j);
      set(col - c, row + j);
    }
  }
  return out;
}

void drawColorCorners(ImageContent *image, FeatureList &list, const char *name, float value) {
  if (!image || !image->felr || !image->felg || !image->felb || !name) {
    reportOut() << "drawColorCorners: needs a colour float image and a file name" << std::endl;
    delete image;
    return;
  }
  ImageContent *bytes = colorCornersImage(image, list, value);
  bytes->write(name);
  delete bytes;
  delete image;
}

ImageContent *colorCornersImage(ImageContent *image, const FeatureList &list, float value) {
  if (!image || !image->felr || !image->felg || !image->felb) return nullptr;
  int cols = (int)image->x(), rows = (int)image->y();
  const int margin = 2;
  auto set = [&](int col, int row) {
    if (!check(col, row, cols, rows, margin)) return;
    image->felr[row][col] = value;
    image->felg[row][col] = value;
    image->felb[row][col] = value;
  };
  for (const CornerDescriptor *record : list) {
    int col, row;
    if (!recordCentre(record, col, row) || !check(col, row, cols, rows, margin)) continue;
    for (int j = -2; j <= 2; j++) image->felr[row + j][col] = value;
    for (int j = -2; j <= 2; j++) image->felr[row][col + j] = value;
    if (!std::isfinite(record->cornerScale)) continue;
    int a = rintInt(clampRadius(record->cornerScale, cols + rows));
    int L = 3 * a;
    for (int j = -L; j <= L; j++) {
      int c = rintInt(std::sqrt((double)L * L - (double)j * j));
      set(col + j, row + c);
      set(col + j, row - c);
      set(col + c, row + j);
      set(col - c, row + j);
    }
    // Orientation line; an angle that is not finite has no direction.
    if (!std::isfinite(record->angle)) continue;
    double c = std::cos(record->angle), s = std::sin(record->angle);
    double e = c != 0 ? s / c : 1000;
    if (-0.5 < e && e < 0.5) {
      int f = rintInt(c * L);
      for (int k = 0; k <= f; k++) set(col + k, row + rintInt(e * k));
      if (f < 1)
        for (int k = f; k <= 0; k++) set(col + k, row + rintInt(e * k));
    } else {
      int f = rintInt(s * L);
      for (int k = 0; k <= f; k++) set(col + rintInt(k / e), row + k);
      if (f < 1)
        for (int k = f; k <= 0; k++) set(col + rintInt(k / e), row + k);
    }
  }
  // The image writers take byte planes only, so the float planes are
  // stored into a byte colour image (the usual truncation) and that is
  // written.
  ImageContent *bytes = new ImageContent(image->y(), image->x(), "3uchar");
  for (uint i = 0; i < image->size(); i++) {
    bytes->belr[0][i] = floatToByte(image->felr[0][i]);
    bytes->belg[0][i] = floatToByte(image->felg[0][i]);
    bytes->belb[0][i] = floatToByte(image->felb[0][i]);
  }
  return bytes;
}
