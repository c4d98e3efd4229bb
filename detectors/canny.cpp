#include "detectors/canny.h"

#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "detectors/hysteresis.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/recursive_gauss.h"

float STEP = 1.4f;

Segment::~Segment() {
  for (ChainPoint *point : points) delete point;
}

namespace {

const double kFullTurn = 6.2831853072;

// bilin at a position held inside the image. The suppression samples one
// gradient step away, which is more than one pixel when the magnitude factor
// is below 1, and nothing at all for a magnitude that is not a number.
float clampedBilin(ImageContent *image, float x, float y) {
  const float lastX = (float)image->x() - 1, lastY = (float)image->y() - 1;
  if (!(x >= 0)) x = 0;
  if (x > lastX) x = lastX;
  if (!(y >= 0)) y = 0;
  if (y > lastY) y = lastY;
  int ix = (int)std::floor(x), iy = (int)std::floor(y);
  // On the last column or row the right or lower neighbour gets weight 0.
  if (ix > (int)image->x() - 2) ix = (int)image->x() - 2;
  if (iy > (int)image->y() - 2) iy = (int)image->y() - 2;
  const float fx = x - ix, fy = y - iy;
  float **p = image->fel;
  return (float)(1 - fy) * ((float)(1 - fx) * p[iy][ix] + fx * p[iy][ix + 1]) +
         fy * ((float)(1 - fx) * p[iy + 1][ix] + fx * p[iy + 1][ix + 1]);
}

// Non-maximum suppression and hysteresis shared by the three detectors. gx
// and gy are the derivatives along columns and rows; pixels whose magnitude
// (times factor) is below 1 count as flat: magnitude 1, no direction. On
// return magnitude holds the magnitudes used and out the marker on edges.
void cannyCore(ImageContent *gx, ImageContent *gy, ImageContent *magnitude, ImageContent *out,
               float factor, float low, float high, float marker) {
  const int h = (int)out->y(), w = (int)out->x();
  float **Gx = gx->fel, **Gy = gy->fel, **M = magnitude->fel;
  for (int i = 0; i < h; i++) {
    for (int j = 0; j < w; j++) {
      float m = (float)std::sqrt((double)(Gx[i][j] * Gx[i][j] + Gy[i][j] * Gy[i][j])) * factor;
      if (m < 1) {
        m = 1;
        Gx[i][j] = 0;
        Gy[i][j] = 0;
      }
      M[i][j] = m;
    }
  }

  HysteresisMarks hysteresis(out, marker, low, high);
  for (int i = 1; i <= h - 3; i++) {
    for (int j = 1; j <= w - 3; j++) {
      const float m = M[i][j];
      const float ux = Gx[i][j] / m, uy = Gy[i][j] / m;
      const float m1 = clampedBilin(magnitude, j + ux, (float)i + uy);
      const float m2 = clampedBilin(magnitude, j - ux, (float)i - uy);
      if (!(m1 <= m && m2 < m && m >= low)) continue;
      hysteresis.add(i, j, m);
    }
  }
  hysteresis.spread();
}

// Edge pixels of out take the magnitude; the others stay as they are.
void magnitudeOnEdges(ImageContent *out, ImageContent *magnitude) {
  float *o = out->fel[0];
  const float *m = magnitude->fel[0];
  for (uint i = 0; i < out->size(); i++)
    if (o[i] > 0) o[i] = m[i];
}

}  // namespace

float bilin(ImageContent *image, float x, float y) {
  const int ix = (int)std::floor(x), iy = (int)std::floor(y);
  const float fx = x - ix, fy = y - iy;
  float **p = image->fel;
  return (float)(1 - fy) * ((float)(1 - fx) * p[iy][ix] + fx * p[iy][ix + 1]) +
         fy * ((float)(1 - fx) * p[iy + 1][ix] + fx * p[iy + 1][ix + 1]);
}

void cannyEdges(ImageContent *image, ImageContent *out, float scale, float low, float high) {
  if (!ImageContent::sameSizeGreyFloat(image, out)) return;
  const uint h = image->y(), w = image->x();
  ImageContent gx(h, w, "float", 0.0f), gy(h, w, "float", 0.0f), magnitude(h, w, "float", 0.0f);
  dX(image, &gx, scale);
  dY(image, &gy, scale);
  const float marker = 115;
  cannyCore(&gx, &gy, &magnitude, out, scale, low, high, marker);
  // Dark edges on white, inside the outermost rows and columns.
  for (int i = (int)h - 2; i >= 1; i--)
    for (int j = (int)w - 2; j >= 1; j--) out->fel[i][j] = out->fel[i][j] > 0 ? 0.0f : 255.0f;
}

void cannyEdgesGrad(ImageContent *image, ImageContent *out, float factor, float low, float high) {
  if (!ImageContent::sameSizeGreyFloat(image, out)) return;
  const uint h = image->y(), w = image->x();
  ImageContent gx(h, w, "float", 0.0f), gy(h, w, "float", 0.0f), magnitude(h, w, "float", 0.0f);
  dX6(image, &gx);
  dY6(image, &gy);
  cannyCore(&gx, &gy, &magnitude, out, factor, low, high, 185);
  magnitudeOnEdges(out, &magnitude);
}

void cannyEdgesGrad(ImageContent *gy, ImageContent *gx, ImageContent *out, float low, float high) {
  if (!ImageContent::sameSizeGreyFloat(gy, out) || !ImageContent::sameSizeGreyFloat(gx, out))
    return;
  ImageContent magnitude(out->y(), out->x(), "float", 0.0f);
  cannyCore(gx, gy, &magnitude, out, 1, low, high, 255);
  magnitudeOnEdges(out, &magnitude);
}

void followEdge(int x, int y, ImageContent *edges, Segment *segment, int forward) {
  static const int kOffsets[8][2] = {{1, 0}, {1, 1},   {0, 1},  {-1, 1},
                                     {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const int rows = (int)edges->y(), cols = (int)edges->x();
  float **E = edges->fel;
  int cx = x, cy = y, px = x, py = y;
  float chosenLast = 0, chosenBefore = 0;  // directions of the last two steps
  for (;;) {
    const float reference = chosenBefore;
    float best = 10, bestAngle = 0;
    int nx = 0, ny = 0;
    bool found = false;
    for (const auto &o : kOffsets) {
      const int qx = cx + o[0], qy = cy + o[1];
      if (qx < 0 || qy < 0 || qx >= cols || qy >= rows || !(E[qy][qx] > 0)) continue;
      const float a = std::atan2((float)(qy - py), (float)(qx - px));
      float d = std::fabs(a - reference);
      if (d > M_PI) d = (float)(kFullTurn - d);
      if (d < best) {
        best = d;
        bestAngle = a;
        nx = qx;
        ny = qy;
        found = true;
      }
    }
    if (!found) return;
    E[cy][cx] = 0;
    // A winner on the first row or column ends the chain without being added.
    if (!(nx > 0 && nx < cols && ny > 0 && ny < rows)) return;
    ChainPoint *point = new ChainPoint(nx, ny, bestAngle);
    if (forward) segment->points.push_back(point);
    else segment->points.insert(segment->points.begin(), point);
    chosenBefore = chosenLast;
    chosenLast = bestAngle;
    px = cx;
    py = cy;
    cx = nx;
    cy = ny;
  }
}

void detectEdgeSegments(ImageContent *edges, std::vector<Segment *> &segments) {
  if (!ImageContent::isGreyFloat(edges)) return;
  ImageContent E(edges->y(), edges->x());
  E.set(edges);
  const int rows = (int)E.y(), cols = (int)E.x();
  for (int y = 0; y < rows; y++) {
    for (int x = 0; x < cols; x++) {
      if (!(E.fel[y][x] > 0)) continue;
      Segment *segment = new Segment;
      segment->points.push_back(new ChainPoint(x, y, 0));
      followEdge(x, y, &E, segment, 1);
      followEdge(x, y, &E, segment, 0);
      if (segment->points.size() > 30 && checkVariation(segment) < 1.0f) {
        smoothSegment(segment);
        segments.push_back(segment);
      } else {
        delete segment;
      }
    }
  }
}

float checkVariation(Segment *segment) {
  std::vector<ChainPoint *> &p = segment->points;
  const int n = (int)p.size();
  if (n == 0) return 0;
  float sum = 0;
  for (int i = 2; i <= n - 3; i++) {
    float v = std::fabs(p[i - 2]->angle - p[i + 2]->angle);
    if (v > M_PI) v = (float)(kFullTurn - v);
    p[i]->variation = v;
    sum += v;
  }
  // Divided by all n points: long smooth chains pass more easily.
  return sum / n;
}

void smoothSegment(Segment *segment) {
  std::vector<ChainPoint *> &p = segment->points;
  const int n = (int)p.size();
  const float k = 0.2f;
  for (int i = 2; i <= n - 3; i++) {
    p[i]->x = (int)std::rint(k * p[i - 2]->x + k * p[i - 1]->x + k * p[i]->x + k * p[i + 1]->x +
                             k * p[i + 2]->x);
    p[i]->y = (int)std::rint(k * p[i - 2]->y + k * p[i - 1]->y + k * p[i]->y + k * p[i + 1]->y +
                             k * p[i + 2]->y);
    p[i]->variation = k * (p[i - 2]->variation + p[i - 1]->variation + p[i]->variation +
                           p[i + 1]->variation + p[i + 2]->variation);
  }
}

void drawSegments(ImageContent *image, std::vector<Segment *> segments, const char *name) {
  if (!ImageContent::isGreyFloat(image)) return;
  const int rows = (int)image->y(), cols = (int)image->x();
  for (Segment *segment : segments)
    for (ChainPoint *p : segment->points)
      if (p->x > 0 && p->x < cols && p->y > 0 && p->y < rows) image->fel[p->y][p->x] = 255;
  image->write(name);
}
