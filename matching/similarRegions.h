#ifndef MATCHING_SIMILARREGIONS_H
#define MATCHING_SIMILARREGIONS_H

// Thinning of a feature list after affine adaptation: regions that nearly
// coincide with a reference region in position, scale, shape orientation and
// shape anisotropy form a group, and one region per group stays.

#include "features/corner.h"

// Takes the first remaining record as reference, gathers the remaining
// records similar to it, moves the reference to the group mean when the group
// has more than one member, and keeps it. The list becomes the references in
// the order taken; the records merged away are deleted. The result is that of
// testing every remaining record against each reference with joinsGroupOf;
// an index by scale and position spares the pairs that cannot join. Prints
// "\rRemoving similar points N   " per reference and "size bef: B aft: A".
void removeSimilarPoints(FeatureList &list);

// The test of the grouping: true when the region C joins the group of the
// reference R, i.e. their centres are closer than 0.6 x R's scale, their
// scales differ by less than 30 %, their shape orientations by less than
// 0.2 radians and their anisotropy ratios by less than 20 %.
bool joinsGroupOf(const CornerDescriptor &R, const CornerDescriptor &C);

// Overwrites position, scale and shape of the group's first record with the
// mean of the group (at least one record). Other records are unchanged.
void getMeanAffine(FeatureList &group);

float square(float a);

#endif
