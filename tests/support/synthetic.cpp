/*
 * Renders test images from closed-form functions, loads, crops and exactly quarter-turns photos,
 * and makes bare records. The blob and disc generators go through fromFunction, which calls the
 * given function once per pixel with column, then row. addBlob instead adds onto an existing
 * image, and its float and double forms share one template, so that only the precision differs.
 */
#include "tests/support/synthetic.h"

#include <cmath>
#include <fstream>

namespace synthetic {

Image constant(int height, int width, float value) {
  Image im(new ImageContent(height, width));
  im->set(value);
  return im;
}

Image fromFunction(int height, int width, const std::function<double(int x, int y)> &value) {
  Image im(new ImageContent(height, width));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) im->fel[y][x] = (float)value(x, y);
  return im;
}

Image gaussianBlob(int height, int width, double cx, double cy, double sigma, double amplitude,
                   double background) {
  return ellipticBlob(height, width, cx, cy, sigma, sigma, amplitude, background);
}

Image ellipticBlob(int height, int width, double cx, double cy, double sx, double sy,
                   double amplitude, double background) {
  // Each axis is scaled on its own, so u and v are distances in standard deviations, and the
  // centre pixel gets background + amplitude.
  return fromFunction(height, width, [=](int x, int y) {
    const double u = (x - cx) / sx, v = (y - cy) / sy;
    return (float)(background + amplitude * std::exp(-0.5 * (u * u + v * v)));
  });
}

Image turnedBlob(int height, int width, float cx, float cy, float sa, float sb, float theta,
                 float amplitude, float background) {
  const double ct = std::cos(theta), st = std::sin(theta);
  return fromFunction(height, width, [=](int x, int y) {
    const double dx = x - cx, dy = y - cy;
    // u runs along theta and v across it; sa * sa and sb * sb are float products.
    const double u = dx * ct + dy * st, v = -dx * st + dy * ct;
    return (float)(background +
                   amplitude * std::exp(-0.5 * (u * u / (sa * sa) + v * v / (sb * sb))));
  });
}

Image disc(int height, int width, double cx, double cy, double r, float inside, float outside) {
  return fromFunction(height, width, [=](int col, int row) {
    int hits = 0;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) {
        // Sixteen sample points sit at offsets -0.375, -0.125, 0.125 and 0.375 in each direction,
        // centred on the pixel.
        const double x = col - 0.375 + 0.25 * j - cx, y = row - 0.375 + 0.25 * i - cy;
        if (x * x + y * y <= r * r) hits++;
      }
    // A pixel half inside the rim has 8 hits and gets the mean of inside and outside.
    return outside + (inside - outside) * (float)hits / 16.0f;
  });
}

namespace {

// Real sets the precision of the offsets, the squared deviations and the
// angle's cosine and sine; the rest is double.
template <typename Real>
void renderBlob(ImageContent *image, Real cx, Real cy, Real sigmaMajor, Real sigmaMinor,
                Real theta, Real amplitude) {
  const double c = std::cos(theta), s = std::sin(theta);
  for (uint r = 0; r < image->y(); r++)
    for (uint k = 0; k < image->x(); k++) {
      // With Real float, k - cx and r - cy are float subtractions before widening, and so are the
      // sigma squares below.
      const double dx = k - cx, dy = r - cy;
      const double u = c * dx + s * dy, v = -s * dx + c * dy;
      const double q = u * u / (sigmaMajor * sigmaMajor) + v * v / (sigmaMinor * sigmaMinor);
      image->fel[r][k] += (float)(amplitude * std::exp(-0.5 * q));
    }
}

}  // namespace

void addBlob(ImageContent *image, float cx, float cy, float sigmaMajor, float sigmaMinor,
             float theta, float amplitude) {
  renderBlob(image, cx, cy, sigmaMajor, sigmaMinor, theta, amplitude);
}

void in_double::addBlob(ImageContent *image, double cx, double cy, double sigmaMajor,
                        double sigmaMinor, double theta, double amplitude) {
  renderBlob(image, cx, cy, sigmaMajor, sigmaMinor, theta, amplitude);
}

void fillRect(ImageContent *image, int x0, int y0, int x1, int y1, float value) {
  // No bounds are checked, so the rectangle must lie inside the image.
  for (int r = y0; r < y1; r++)
    for (int k = x0; k < x1; k++) image->fel[r][k] = value;
}

Image loadGrey(const std::string &name) {
  const std::string path = std::string(TEST_DATA_DIR) + "/" + name;
  Image im(new ImageContent(path.c_str()));
  if (im->getType() == 5) im->toGRAY();
  im->char2float();
  return im;
}

Image crop(ImageContent *image, int x0, int y0, int w, int h) {
  Image out(new ImageContent(h, w));
  for (int r = 0; r < h; r++)
    for (int k = 0; k < w; k++) out->fel[r][k] = image->fel[y0 + r][x0 + k];
  return out;
}

Image rotate90(ImageContent *image) {
  const int W = (int)image->x(), H = (int)image->y();
  // The dimensions swap: input pixel (x, y) goes to row x, column H - 1 - y, so with H = 3, (0, 0)
  // lands at column 2 of row 0.
  Image out(new ImageContent(W, H));  // height W, width H
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) out->fel[x][H - 1 - y] = image->fel[y][x];
  return out;
}

Image rotate90Anticlockwise(ImageContent *image) {
  const int W = (int)image->x();
  // Output pixel (x, y) reads input row x, column W - 1 - y, so with W = 4, output (0, 0) reads
  // input (3, 0).
  return fromFunction(W, (int)image->y(), [&](int x, int y) { return image->fel[x][W - 1 - y]; });
}

bool writeQuarterTurnPgm(const std::string &photo, const std::string &out, int &width,
                         int &height) {
  ImageContent image(photo.c_str());
  if (image.getType() == ImageContent::kEmpty) return false;
  image.toGRAY();
  if (image.getType() != ImageContent::kGreyBytes) return false;
  width = (int)image.x();
  height = (int)image.y();
  std::ofstream pgm(out, std::ios::binary);
  // The turned picture is height wide and width high, so the header gives them in that order.
  pgm << "P5\n" << height << " " << width << "\n255\n";
  for (int row = 0; row < width; row++)
    for (int col = 0; col < height; col++) pgm.put((char)image.bel[height - 1 - col][row]);
  return (bool)pgm;
}

CornerDescriptor *region(float x, float y, float scale, float angle) {
  CornerDescriptor *r = new CornerDescriptor();
  r->x = x;
  r->y = y;
  r->cornerScale = scale;
  r->angle = angle;
  return r;
}

void clear(FeatureList &list) {
  // After the deletes every pointer the list held is dangling, so the list is emptied too.
  for (CornerDescriptor *r : list) delete r;
  list.clear();
}

}  // namespace synthetic
