#ifndef RECOGNITION_GROUNDGRID_H
#define RECOGNITION_GROUNDGRID_H

// The scene grid drawn over a calibrated test image: scene lines given by a
// lateral offset, a depth and a height (scene units), and their image
// points through the camera calibration.

#include "recognition/outside/model/calibration.h"

#include <QColor>
#include <QPoint>
#include <vector>

// One line of the grid, as the window's line slot that draws it:
//   'Z' drawDistZLine(lateral, depth1, depth2, height)
//   'V' drawDistVLine(lateral, depth, height1, height2)
//   'H' drawDistHLine(lateral1, lateral2, depth, height)
struct GridLine {
  char kind;
  float a1, a2, a3, a4;
  QColor col;
};

// The 122 lines of the ground-plane grid in drawing order.
std::vector<GridLine> groundPlaneGrid();

// Image point of the scene point (lateral, depth, height), every value
// divided by worldScale first: the point is moved from the camera along the
// depth and lateral axes, put on the ground and lifted by the height. The
// coordinates are truncated toward zero. False when the point has no
// finite image point (world scale 0, behind the camera).
bool sceneToImage(const Calibration &calib, float worldScale, float lateral, float depth,
                  float height, QPoint &img);

#endif
