#ifndef DESCRIPTORS_DRAWING2_H
#define DESCRIPTORS_DRAWING2_H

#include "features/corner.h"

class ImageContent;

// Point drawing written as PNG files (see drawCorners / drawColorCorners;
// drawColorCorners2 takes the colour float image over and deletes it).
void drawCorners2(ImageContent *image, FeatureList &list, const char *name, float value);
void drawColorCorners2(ImageContent *image, FeatureList &list, const char *name, float value);

// Circle of radius cornerScale (not 3 x cornerScale) with a black halo and a
// centre cross.
void displayCircle2(ImageContent *image, const CornerDescriptor *record, float value);

// Regions into a colour PNG: circles by displayCircle2, ellipses as
// drawAffineCorners does, drawn in yellow. The value is not used. False when
// the file could not be written whole.
bool drawAffineCorners2(ImageContent *image, FeatureList list, const char *name, float value);

#endif
