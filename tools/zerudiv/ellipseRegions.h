#ifndef ZERUDIV_ELLIPSEREGIONS_H
#define ZERUDIV_ELLIPSEREGIONS_H

// The ellipse region file of zerudiv:
//   1.0
//   <number of regions>
//   x y a b c            (one line per region)
// for the ellipse a(x-u)^2 + 2b(x-u)(y-v) + c(y-v)^2 = 1 around (u, v), whose
// axes are cornerScale times the singular values of the region's shape (the
// scale is written as held, not divided by 3).

#include <cstddef>
#include <iosfwd>
#include <string>

#include "features/corner.h"

// One region as "x y a b c" (no line break). False, writing nothing, when the
// position is not finite or the shape gives no finite ellipse.
bool writeEllipseRegion(std::ostream &out, const CornerDescriptor &region);

// Writes the file, truncating an old one. Regions that give no finite ellipse
// are left out with a warning on standard output; the count line tells the
// regions actually written (into *written when not null). False when the file
// cannot be opened or written.
bool writeEllipseRegions(const FeatureList &list, const std::string &name,
                         std::size_t *written = nullptr);

#endif
