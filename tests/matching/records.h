#ifndef TESTS_MATCHING_RECORDS_H
#define TESTS_MATCHING_RECORDS_H

// Small region records for the matching tests, owned by a pool that frees
// them at the end of the test (the matching code never deletes records).

#include <memory>
#include <vector>

#include "features/corner.h"
#include "matrix/matrix.h"

class RecordPool {
 public:
  // Region at (x, y) with scale, angle and the shape [m11 m12; m21 m22].
  CornerDescriptor *make(float x, float y, float scale = 1, float angle = 0, float m11 = 1,
                         float m12 = 0, float m21 = 0, float m22 = 1);
  // Symmetric unit-determinant shape with axis ratio `ratio` along `theta`.
  CornerDescriptor *shaped(float x, float y, float scale, double ratio, double theta);
  // Records at the given points.
  FeatureList points(const std::vector<std::pair<double, double>> &xy);

 private:
  std::vector<std::unique_ptr<CornerDescriptor>> owned_;
};

Matrix matrix3(std::initializer_list<double> rowMajor);
Matrix identity3();

// Ten points in general position inside a 640 x 480 image.
std::vector<std::pair<double, double>> generalPoints();

// Largest element difference over the largest element of want.
double relativeError(const Matrix &got, const Matrix &want);

#endif
