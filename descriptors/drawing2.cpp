#include "descriptors/drawing2.h"

#include <cmath>
#include <iostream>

#include "ImageContent/imageContent.h"
#include "detectors/drawing.h"
#include "detectors/pointExtraction.h"

namespace {

// The mark the affine drawing uses: no 8-bit image holds it.
const float kMarkValue = 400.0f;

// Centres farther out than this cannot touch any image; keeping them out
// keeps every offset below inside int.
const double kMaxCoordinate = 1e6;

int rintInt(double v) { return (int)std::rint(v); }

bool hasGreyFloatPlane(const ImageContent *image) {
  return image && image->fel && image->x() > 0 && image->y() > 0;
}

// The record's centre truncated toward zero; false when no pixel has it.
bool recordCentre(const CornerDescriptor *record, int &cx, int &cy) {
  if (!record || !std::isfinite(record->x) || !std::isfinite(record->y)) return false;
  if (std::fabs(record->x) > kMaxCoordinate || std::fabs(record->y) > kMaxCoordinate) return false;
  cx = (int)record->x;
  cy = (int)record->y;
  return true;
}

// A radius beyond which nothing more of a circle can land in the image.
double radiusLimit(const ImageContent *image, int cx, int cy) {
  return (double)image->x() + image->y() + std::abs(cx) + std::abs(cy) + 2;
}

void plot(ImageContent *image, int column, int row, float value, int lo) {
  if (column >= lo && column < (int)image->x() && row >= lo && row < (int)image->y())
    image->fel[row][column] = value;
}

// Centre cross of the record forms: both arms need the centre and the arm
// pixel in 1..size-1.
void recordCross(ImageContent *image, int cx, int cy, float value) {
  const int cols = (int)image->x(), rows = (int)image->y();
  for (int j = -2; j <= 2; j++) {
    if (cy < 1 || cy >= rows || cy + j < 1 || cy + j >= rows || cx < 1 || cx >= cols ||
        cx + j < 1 || cx + j >= cols)
      continue;
    image->fel[cy + j][cx] = value;
    image->fel[cy][cx + j] = value;
  }
}

// Ring of radius r by eight-fold symmetry, points in 1..size-1.
void ring(ImageContent *image, int cx, int cy, float r, float value) {
  if (!std::isfinite(r)) return;
  const int n = rintInt(std::fmax(-1.0, std::fmin((double)r, radiusLimit(image, cx, cy))));
  const float r2 = r * r;
  for (int i = 0; i <= n; i++) {
    const float d = r2 - (float)((double)i * i);
    if (d < 0) continue;
    const int h = rintInt(std::sqrt((double)d));
    const int points[8][2] = {{cx + i, cy + h}, {cx + i, cy - h}, {cx - i, cy + h},
                              {cx - i, cy - h}, {cx + h, cy + i}, {cx - h, cy + i},
                              {cx + h, cy - i}, {cx - h, cy - i}};
    for (const auto &p : points) plot(image, p[0], p[1], value, 1);
  }
}

// Circle of radius R around (col, row) for the point renderers; set()
// applies their margin test.
template <class Set>
void pointCircle(int col, int row, int R, Set set) {
  for (int j = -R; j <= R; j++) {
    const int c = rintInt(std::sqrt((double)R * R - (double)j * j));
    set(col + j, row + c);
    set(col + j, row - c);
    set(col + c, row + j);
    set(col - c, row + j);
  }
}

// Radius of a point circle: rint of the scale, bounded by the image size.
bool pointRadius(float scale, int cols, int rows, int &R) {
  if (!std::isfinite(scale)) return false;
  R = rintInt(std::fmax(-1.0, std::fmin((double)scale, (double)cols + rows)));
  return true;
}

}  // namespace

void displayCircle2(ImageContent *image, CornerDescriptor *record, float value) {
  int cx, cy;
  if (!hasGreyFloatPlane(image) || !recordCentre(record, cx, cy)) return;
  recordCross(image, cx, cy, value);
  const float R = record->cornerScale;
  if (!std::isfinite(R)) return;
  // Black halo from R - 1 to R + 1 in steps of 0.2 (at most 11 rings, so a
  // radius too large for the step to change still ends).
  float r = R - 1;
  for (int step = 0; step < 12 && r <= R + 1; step++) {
    ring(image, cx, cy, r, 0.0f);
    r = (float)(r + 0.2);
  }
  ring(image, cx, cy, R, value);
}

void drawCorners2(ImageContent *image, FeatureList &list, const char *name, float value) {
  if (!hasGreyFloatPlane(image) || !name) {
    std::cout << "drawCorners2: needs a grey float image and a file name" << std::endl;
    return;
  }
  const int cols = (int)image->x(), rows = (int)image->y();
  const int margin = 4;
  ImageContent out(image->y(), image->x(), "float", 0.0f);
  for (uint i = 0; i < image->size(); i++)
    if (image->fel[0][i] > 0) out.fel[0][i] = image->fel[0][i];
  auto set = [&](int col, int row) {
    if (check(col, row, cols, rows, margin)) out.fel[row][col] = value;
  };
  for (const CornerDescriptor *record : list) {
    int col, row, R;
    if (!recordCentre(record, col, row) || !check(col, row, cols, rows, margin)) continue;
    for (int j = -2; j <= 2; j++) out.fel[row + j][col] = value;
    for (int j = -2; j <= 2; j++) out.fel[row][col + j] = value;
    if (pointRadius(record->cornerScale, cols, rows, R)) pointCircle(col, row, R, set);
  }
  out.writePNG(name);
}

void drawColorCorners2(ImageContent *image, FeatureList &list, const char *name, float value) {
  if (!image || !image->felr || !image->felg || !image->felb || !name) {
    std::cout << "drawColorCorners2: needs a colour float image and a file name" << std::endl;
    delete image;
    return;
  }
  const int cols = (int)image->x(), rows = (int)image->y();
  const int margin = 2;
  auto set = [&](int col, int row) {
    if (!check(col, row, cols, rows, margin)) return;
    image->felr[row][col] = value;
    image->felg[row][col] = value;
    image->felb[row][col] = value;
  };
  for (const CornerDescriptor *record : list) {
    int col, row, a;
    if (!recordCentre(record, col, row) || !check(col, row, cols, rows, margin)) continue;
    // The cross goes into the red plane only.
    for (int j = -2; j <= 2; j++) image->felr[row + j][col] = value;
    for (int j = -2; j <= 2; j++) image->felr[row][col + j] = value;
    if (!pointRadius(record->cornerScale, cols, rows, a)) continue;
    const int L = 3 * a;
    pointCircle(col, row, L, set);
    // Orientation line from the centre; an angle that is not finite has no
    // direction.
    if (!std::isfinite(record->angle)) continue;
    const double c = std::cos(record->angle), s = std::sin(record->angle);
    const double e = c != 0 ? s / c : 1000;
    if (-0.5 < e && e < 0.5) {
      const int f = rintInt(c * L);
      for (int k = 0; k <= f; k++) set(col + k, row + rintInt(e * k));
      if (f < 1)
        for (int k = f; k <= 0; k++) set(col + k, row + rintInt(e * k));
    } else {
      const int f = rintInt(s * L);
      for (int k = 0; k <= f; k++) set(col + rintInt(k / e), row + k);
      if (f < 1)
        for (int k = f; k <= 0; k++) set(col + rintInt(k / e), row + k);
    }
  }
  // PNG files hold bytes: a colour float image cannot be written as it is,
  // so its planes are stored the way byte planes store floats.
  ImageContent bytes(image->y(), image->x(), "3uchar");
  for (uint i = 0; i < image->size(); i++) {
    bytes.belr[0][i] = floatToByte(image->felr[0][i]);
    bytes.belg[0][i] = floatToByte(image->felg[0][i]);
    bytes.belb[0][i] = floatToByte(image->felb[0][i]);
  }
  bytes.writePNG(name);
  delete image;
}

void drawAffineCorners2(ImageContent *image, FeatureList list, const char *name, float) {
  if (!hasGreyFloatPlane(image) || !name) {
    std::cout << "drawAffineCorners2: needs a grey float image and a file name" << std::endl;
    return;
  }
  ImageContent copy(image);
  for (CornerDescriptor *record : list) {
    if (!record) continue;
    if (record->mi11 == 1 && record->mi22 == 1)
      displayCircle2(&copy, record, kMarkValue);
    else
      displayEllipse(&copy, record, kMarkValue);
  }
  // The mark becomes yellow, every other value its grey byte.
  ImageContent colour(copy.y(), copy.x(), "3uchar");
  for (uint i = 0; i < copy.size(); i++) {
    const float v = copy.fel[0][i];
    const bool mark = v == kMarkValue;
    const unsigned char grey = floatToByte(v);
    colour.belr[0][i] = mark ? 255 : grey;
    colour.belg[0][i] = mark ? 255 : grey;
    colour.belb[0][i] = mark ? 0 : grey;
  }
  colour.writePNG(name);
}
