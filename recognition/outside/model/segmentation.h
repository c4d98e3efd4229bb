#ifndef RECOGNITION_OUTSIDE_SEGMENTATION_H
#define RECOGNITION_OUTSIDE_SEGMENTATION_H

// The top-down segmentation of one hypothesis: figure and ground support
// and the segmentation (255 where figure outweighs ground), over a window of
// the test image.

#include <vector>

#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"

class Segmentation {
 public:
  int x0 = 0, y0 = 0;                 // window origin in the test image
  int fullWidth = 0, fullHeight = 0;  // test-image size
  FloatPlane pfig, pgnd, seg;         // window-size planes

  Segmentation() = default;
  Segmentation(int winX0, int winY0, int winWidth, int winHeight, int imgWidth, int imgHeight);

  // A window-size plane placed into a zero plane of the test image's size.
  FloatPlane getFullImg(const FloatPlane &windowPlane) const;
  // The three window-size planes as grey images, and a window-size grey
  // image placed at test-image size.
  OpGrayImage getPFigImg() const;
  OpGrayImage getPGndImg() const;
  OpGrayImage getSegImg() const;
  OpGrayImage getFullImg(const OpGrayImage &windowImg) const;
  // Sum of the figure support over the segmented pixels.
  float getSumPFig() const;
  // Number of segmented pixels.
  float getSumSegArea() const;
  // seg = 255 where pfig > pgnd, else 0.
  void updateSegmentation();
};

// Cue combinations: support planes added, averaged or maximised pixel by
// pixel over the first segmentation's window; the segmentation follows.
Segmentation add(const std::vector<Segmentation> &segs);
// The same, taking the first segmentation over instead of copying it.
Segmentation add(std::vector<Segmentation> &&segs);
Segmentation avg(const std::vector<Segmentation> &segs);
Segmentation max(const std::vector<Segmentation> &segs);

#endif
