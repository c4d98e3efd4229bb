#ifndef MATCHING_KESTREL_H
#define MATCHING_KESTREL_H

// Region files of another detector: a header of two numbers (the first
// ignored, the second the region count, which may carry a fraction), then
// "x y a b c" per region, the ellipse a u^2 + 2 b u v + c v^2 = 1 around the
// centre (x column, y row). White space of any kind separates the numbers.

#include "features/corner.h"

// Scale (geometric mean of the semi-axes) and unit-determinant symmetric
// shape of the ellipse [a b; b c]: the ellipse is the image of the circle of
// radius scale under the shape. False, outputs untouched, when the ellipse
// is not positive definite or not finite.
bool convertEllips(float a, float b, float c, float &scale, float &m11, float &m12, float &m21,
                   float &m22);

// Appends the file's regions to the list as new records (owned by the list's
// owner). A file that cannot be read, or a count of 0, leaves the list
// unchanged. Reading stops at the first incomplete record; an ellipse that is
// not positive definite is skipped with a warning. When the header count,
// truncated, differs from the number of records this call added, reports
// "warning:" and "in header: <count>, in file: <added>".
void loadKestrelCorners(const char *name, FeatureList &list);

#endif
