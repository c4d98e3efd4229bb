#include "tests/support/synthetic.h"

#include <cmath>

namespace synthetic {

Image constant(int width, int height, float value) {
  Image im(new ImageContent(height, width));
  im->set(value);
  return im;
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
  Image out(new ImageContent(W, H));  // height W, width H
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) out->fel[x][H - 1 - y] = image->fel[y][x];
  return out;
}

void clear(FeatureList &list) {
  for (CornerDescriptor *r : list) delete r;
  list.clear();
}

}  // namespace synthetic
