/*
 * Builds the fixed set of coloured scene lines for the ground-plane grid, and maps a single scene
 * point to an image pixel through a camera calibration. groundPlaneGrid returns GridLine records
 * whose kind letter decides how the four numbers are read. sceneToImage computes one point's image
 * position and refuses results that are not finite or are too large for an int.
 */
#include "recognition/groundGrid.h"

#include <cmath>

std::vector<GridLine> groundPlaneGrid() {
  const QColor blue(0, 0, 255), red(255, 0, 0), green(0, 255, 0), darkBlue(0, 0, 128),
      darkRed(128, 0, 0), darkGreen(0, 128, 0), cyan(0, 255, 255), magenta(255, 0, 255),
      yellow(255, 255, 0), white(255, 255, 255);
  std::vector<GridLine> g;
  // Depth lines on the ground and at height 2 across the whole width.
  for (float x = -7.5f; x <= 7.5f; x += 1.0f) {
    g.push_back({'Z', x, 1, 10, 0, blue});
    g.push_back({'Z', x, 1, 10, 2, red});
  }
  // Cross lines and posts every unit of depth up to 10.
  for (float d = 1.0f; d <= 10.0f; d += 1.0f) {
    g.push_back({'H', -7.5f, 7.5f, d, 0, blue});
    g.push_back({'H', -7.5f, 7.5f, d, 2, red});
    g.push_back({'V', -2.5f, d, 0, 2, green});
    g.push_back({'V', 2.5f, d, 0, 2, green});
  }
  // Depth 5 marked darker.
  g.push_back({'H', -7.5f, 7.5f, 5, 0, darkBlue});
  g.push_back({'H', -7.5f, 7.5f, 5, 2, darkRed});
  g.push_back({'V', -2.5f, 5, 0, 2, darkGreen});
  g.push_back({'V', 2.5f, 5, 0, 2, darkGreen});
  // The narrow lane out to depth 70.
  for (float d = 10.0f; d <= 70.0f; d += 10.0f) {
    g.push_back({'H', -2.5f, 2.5f, d, 0, cyan});
    g.push_back({'H', -2.5f, 2.5f, d, 2, magenta});
    g.push_back({'V', -2.5f, d, 0, 2, yellow});
    g.push_back({'V', 2.5f, d, 0, 2, yellow});
  }
  g.push_back({'H', -7.5f, 7.5f, 10, 0, cyan});
  g.push_back({'H', -7.5f, 7.5f, 10, 2, magenta});
  g.push_back({'H', -7.5f, 7.5f, 50, 0, blue});
  g.push_back({'H', -7.5f, 7.5f, 50, 2, red});
  g.push_back({'H', -2.5f, 2.5f, 70, 0, cyan});
  g.push_back({'H', -2.5f, 2.5f, 70, 2, magenta});
  g.push_back({'V', -2.5f, 50, 0, 2, green});
  g.push_back({'V', 2.5f, 50, 0, 2, green});
  for (float x : {-7.5f, 7.5f}) {
    g.push_back({'Z', x, 1, 70, 0, cyan});
    g.push_back({'Z', x, 1, 70, 2, magenta});
  }
  for (float x : {-2.5f, 2.5f}) {
    g.push_back({'Z', x, 1, 70, 0, cyan});
    g.push_back({'Z', x, 1, 70, 1, white});
    g.push_back({'Z', x, 1, 70, 2, magenta});
  }
  return g;
}

namespace {

// Dividing by a world scale of 0 gives infinities or NaN here; every component is checked.
bool finite(const FeatureVector &v) {
  for (int i = 0; i < v.numDims(); i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

} // namespace

bool sceneToImage(const Calibration &calib, float worldScale, float lateral, float depth,
                  float height, QPoint &img) {
  const FeatureMatrix &K = calib.m_mK, &R = calib.m_mR;
  // Up axis (heights run along its negative), lateral axis and depth axis.
  FeatureVector up(3), side(3), ahead(3);
  for (int i = 0; i < 3; i++) {
    up[i] = R(i, 1);
    side[i] = -R(i, 0);
    float z = 0.0f;
    // The depth axis is R times the third row of K; if that row is (0,0,1), this is R's third
    // column.
    for (int j = 0; j < 3; j++) z += R(i, j) * K(2, j);
    ahead[i] = z;
  }
  const FeatureVector P =
      calib.m_vPos + ahead * (depth / worldScale) + side * (lateral / worldScale);
  if (!finite(P)) return false;
  // P is moved along m_vGPN by distFromGround(P).
  const FeatureVector G = P - calib.m_vGPN * calib.distFromGround(P);
  // Subtracting along up raises the point, since heights run along up's negative.
  const FeatureVector W = G - up * (height / worldScale);
  if (!finite(W)) return false;
  FeatureVector I;
  if (!calib.world2Img(W, I) || !finite(I)) return false;
  // Far outside any image the int conversion would overflow.
  const float limit = 1e9f;
  if (std::fabs(I[0]) > limit || std::fabs(I[1]) > limit) return false;
  // The casts truncate toward zero, so x = -0.7 and x = 0.7 both give column 0.
  img = QPoint((int)I[0], (int)I[1]);
  return true;
}
