/*
 * Two stores are shared by add and spread: the float marks image, where marker tags edge pixels,
 * and an int label per pixel for weak pixels not yet linked to an edge. touchesEdge_ holds one
 * flag per label; its entry 0 stands for "no label", so new labels start at 1.
 */
#include "detectors/hysteresis.h"

#include "ImageContent/imageContent.h"

HysteresisMarks::HysteresisMarks(ImageContent *marks, float marker, float low, float high)
    : marks_(marks->fel),
      h_((int)marks->y()),
      w_((int)marks->x()),
      marker_(marker),
      low_(low),
      high_(high),
      labels_((size_t)h_ * (size_t)w_, 0),
      touchesEdge_(1, 0) {}

void HysteresisMarks::add(int i, int j, float m) {
  float **O = marks_;
  if (m > high_) {
    O[i][j] = marker_;
  } else if (m > low_) {
    // Only neighbours already visited in raster order are checked for a mark.
    if (O[i - 1][j - 1] == marker_ || O[i - 1][j] == marker_ || O[i - 1][j + 1] == marker_ ||
        O[i][j - 1] == marker_) {
      O[i][j] = marker_;
    } else {
      const int candidates[5] = {label(i - 1, j - 1), label(i - 1, j), label(i - 1, j + 1),
                                 label(i, j - 1), label(i, j + 1)};
      int chosen = 0;
      for (int c : candidates) {
        if (c > 0) {
          chosen = c;
          break;
        }
      }
      if (chosen == 0) {
        chosen = (int)touchesEdge_.size();
        touchesEdge_.push_back(0);
      }
      label(i, j) = chosen;
    }
  }
}

void HysteresisMarks::spread() {
  float **O = marks_;
  // This pass only sets flags; the second pass writes the marks, so marks written there do not
  // spread further.
  for (int i = h_ - 2; i >= 1; --i) {
    for (int j = w_ - 2; j >= 1; --j) {
      bool touches = false;
      for (int di = -1; di <= 1 && !touches; ++di)
        for (int dj = -1; dj <= 1; ++dj)
          if ((di || dj) && O[i + di][j + dj] == marker_) {
            touches = true;
            break;
          }
      // An unlabelled pixel sets entry 0, which the second pass ignores through label > 0.
      if (touches) touchesEdge_[(size_t)label(i, j)] = 1;
    }
  }
  for (int i = h_ - 2; i >= 1; --i)
    for (int j = w_ - 2; j >= 1; --j)
      if (label(i, j) > 0 && touchesEdge_[(size_t)label(i, j)] == 1) O[i][j] = marker_;
}
