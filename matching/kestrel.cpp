// Loader of elliptical region files given by ellipse equations.
#include "matching/kestrel.h"

#include <cmath>
#include <fstream>
#include <locale>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

bool convertEllips(float a, float b, float c, float &scale, float &m11, float &m12, float &m21,
                   float &m22) {
  // Positive definite: both diagonal entries and the determinant positive.
  const double det = (double)a * c - (double)b * b;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !(a > 0) || !(c > 0) ||
      !(det > 0))
    return false;
  Matrix E(2, 2), U, D, V;
  E(1, 1) = a;
  E(1, 2) = E(2, 1) = b;
  E(2, 2) = c;
  E.svd(U, D, V);
  // Singular values of the ellipse matrix become the semi-axis lengths.
  D(1, 1) = 1 / std::sqrt(D(1, 1));
  D(2, 2) = 1 / std::sqrt(D(2, 2));
  const double s = std::sqrt(D(1, 1) * D(2, 2));
  D(1, 1) /= s;
  D(2, 2) /= s;
  const Matrix S = V * D * V.transpose();
  if (!std::isfinite(s) || !allFinite(S)) return false;
  scale = (float)s;
  m11 = (float)S(1, 1);
  m12 = (float)S(1, 2);
  m21 = (float)S(2, 1);
  m22 = (float)S(2, 2);
  return true;
}

void loadKestrelCorners(const char *name, FeatureList &list) {
  if (!name) return;
  std::ifstream in(name);
  if (!in) return;
  in.imbue(std::locale::classic());
  float ignored, count;
  if (!(in >> ignored >> count)) return;
  if (count == 0) return;
  long added = 0;
  float x, y, a, b, c;
  while (in >> x >> y >> a >> b >> c) {
    CornerDescriptor *r = new CornerDescriptor();
    r->initd();
    if (!std::isfinite(x) || !std::isfinite(y) ||
        !convertEllips(a, b, c, r->cornerScale, r->mi11, r->mi12, r->mi21, r->mi22)) {
      reportOut() << "warning: region " << added << " of " << name
                  << " skipped: its ellipse is not positive definite" << std::endl;
      delete r;
      continue;
    }
    r->x = x;
    r->y = y;
    list.push_back(r);
    added++;
  }
  // The count may be a fraction or out of range: compared after truncation.
  const double header = std::trunc((double)count);
  if (!(header == (double)added))
    reportOut() << "warning:" << std::endl
                << "in header: " << count << ", in file: " << added << std::endl;
}
