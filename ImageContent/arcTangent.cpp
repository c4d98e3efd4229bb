#include "ImageContent/arcTangent.h"

#include <cmath>

#include "ImageContent/arcTangent_avx2.h"
#include "ImageContent/vectorPaths.h"

void arcTangents(const float *y, const float *x, float *out, int n) {
  int i = 0;
  if (n > 0 && vectorPathsEnabled()) i = arcTangentsAvx2(y, x, out, n);
  for (; i < n; i++) out[i] = std::atan2(y[i], x[i]);
}

void gradientMagnitudes(const float *x, const float *y, float *out, int n) {
  int i = 0;
  if (n >= 8 && vectorPathsEnabled()) {
    i = gradientMagnitudesAvx2(x, y, out, n);
    // The last few as one more group of eight ending at n: each entry is
    // its own, so the entries it shares with the group before get the same
    // values again (unless out is an input, already overwritten there).
    if (i < n && out != x && out != y) {
      gradientMagnitudesAvx2(x + n - 8, y + n - 8, out + n - 8, 8);
      i = n;
    }
  }
  for (; i < n; i++) out[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]);
}
