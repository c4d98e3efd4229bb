#ifndef MATCHING_MATCHINGREPORT_H
#define MATCHING_MATCHINGREPORT_H

// Evaluation of descriptor matching between two images related by a known
// homography H (image 1 to image 2).

#include <ostream>

#include "features/corner.h"

class Matrix;

// Counts the possible correspondences (pairs that H maps onto each other
// within 10 px, with scales within 30% and orientations within 0.15 rad of
// H's local change), pairs the regions whose descriptor distance is below thr,
// verifies those pairs with H, and writes counts and percentages to report
// (and the main lines to the progress output). Returns the fraction of
// possible correspondences that descriptor matching found correctly. A rate
// whose base is 0 is written, and returned, as 0. The lists are not changed.
float matchSimilarDescriptors(const FeatureList &list1, const FeatureList &list2, const Matrix &H,
                              float thr, std::ostream &report);

#endif
