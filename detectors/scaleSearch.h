#ifndef DETECTORS_SCALESEARCH_H
#define DETECTORS_SCALESEARCH_H

// Characteristic scales from the Laplacian at a point, without changing the
// region's shape.

#include "features/corner.h"

class ImageContent;

// Sweeps 0.5 s .. 2 s (s = cornerScale, factor 1.1) and takes the Laplacian
// extremum of the record's extremum_type (-1 minimum, 1 maximum, 0 either)
// nearest to s. Returns the scale and sets cornerScale and extremum_type; 0
// and the record unchanged when there is none.
float searchDerScale(ImageContent *image, CornerDescriptor *record);

// Repeats searchDerScale until the scale changes by less than 5%. Returns the
// number of iterations (1..11), 0 on failure.
int findScaleRegion(ImageContent *image, CornerDescriptor *record);

// Selects the scale of every record; records without one are removed from
// the list and deleted.
void findScaleRegion(ImageContent *image, FeatureList &list);

// For every input record, appends to out one new record per Laplacian
// extremum over the scales 0.8 s .. 3 s at its position.
void findScales(ImageContent *image, FeatureList &in, FeatureList &out);

#endif
