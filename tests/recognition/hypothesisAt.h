#ifndef TESTS_RECOGNITION_HYPOTHESISAT_H
#define TESTS_RECOGNITION_HYPOTHESISAT_H

#include "recognition/outside/model/recoTypes.h"

// A hypothesis at (x, y) and the given scale, everything else default.
inline Hypothesis hypothesisAt(int x, int y, float scale) {
  Hypothesis h;
  h.x = x;
  h.y = y;
  h.dScale = scale;
  return h;
}

#endif
