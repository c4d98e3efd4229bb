/*
 * Fills a feature list with seeded random records for tests that need many varied regions.
 */
#include "tests/support/randomRecords.h"

#include <cmath>
#include <random>

void addRandomRecords(FeatureList &list, int count, int dim, unsigned seed, float width,
                      float height) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < count; i++) {
    CornerDescriptor *r = new CornerDescriptor(width * u(gen), height * u(gen), 1000 * u(gen),
                                               1 + 20 * u(gen), 6 * u(gen) - 3);
    // The point type cycles 0, 1, 2 and the extremum type alternates between -1 and 1.
    r->point_type = i % 3;
    r->laplacian = 40 * u(gen) - 20;
    r->extremum_type = (i % 2) ? 1 : -1;
    // Rotating diag(l1, 1/l1) by t gives a symmetric shape of determinant 1, with l1 in [1, 2).
    double l1 = 1 + u(gen), l2 = 1 / l1, t = 3 * u(gen);
    double c = std::cos(t), s = std::sin(t);
    r->mi11 = (float)(c * c * l1 + s * s * l2);
    r->mi12 = r->mi21 = (float)(c * s * (l1 - l2));
    r->mi22 = (float)(s * s * l1 + c * c * l2);
    r->allocVec(dim);
    for (int k = 0; k < dim; k++) r->vec[k] = 256 * u(gen);
    list.push_back(r);
  }
}
