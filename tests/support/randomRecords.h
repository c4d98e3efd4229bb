#ifndef TESTS_SUPPORT_RANDOMRECORDS_H
#define TESTS_SUPPORT_RANDOMRECORDS_H

// Random affine regions with descriptors for the feature-file tests and the
// feature-file bench.

#include "features/corner.h"

// Appends count records at random places of a width x height picture, with
// a symmetric unit-determinant shape, a point type, Laplacian and extremum
// type, and a descriptor of dim values in [0, 256); the same seed gives the
// same records.
void addRandomRecords(FeatureList &list, int count, int dim, unsigned seed, float width = 200,
                      float height = 100);

#endif
