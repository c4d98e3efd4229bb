#ifndef DETECTORS_DRAWING_H
#define DETECTORS_DRAWING_H

// Drawing of regions into grey float images (plane fel, row then column).
// Pixels are assigned, never blended; points outside the image are skipped.

#include "features/corner.h"

class ImageContent;
class Matrix;

// Circle of radius 3 cornerScale around the record, inside a black halo,
// with a centre cross, all in value except the halo.
void displayCircle(ImageContent *image, const CornerDescriptor *record, float value);
// Circle of radius rint(radius) and a cross at (column x, row y), in 255.
void displayCircle(ImageContent *image, int x, int y, float radius);

// The record's ellipse (semi-axes cornerScale times the singular values of
// its shape) and a centre cross.
void displayEllipse(ImageContent *image, const CornerDescriptor *record, float value);
// The ellipse of scale s and shape [m11 m12; m21 m22] at (column x, row y).
void displayEllipse(ImageContent *image, int x, int y, float s, float m11, float m12, float m21,
                    float m22, float value);
// The image under the 2x2 matrix A of the circle of radius 3 rint(s), and a
// cross, in 255.
void displayEllipse(ImageContent *image, const Matrix *A, int x, int y, float s);

// Draws every region into a copy of the grey float image with the mark 400
// (circle when mi11 and mi22 are both 1, ellipse otherwise) and writes a
// colour PNG where the mark is yellow and every other pixel grey. The value
// argument is not used. False when the file could not be written whole.
bool drawAffineCorners(ImageContent *image, FeatureList list, const char *name, float value);

// Diagnostic renderers: circles of radius cornerScale and crosses on a grey
// copy (margin 4), written to the file.
void drawCorners(ImageContent *image, FeatureList &list, const char *name, float value);
// Circles of radius 3 rint(cornerScale), a red cross and an orientation line
// drawn into the given colour float image (margin 2), which is written and
// then deleted: the caller hands the image over.
void drawColorCorners(ImageContent *image, FeatureList &list, const char *name, float value);

// Building blocks of the renderers above, shared with the variants of the
// other tools that differ only in the circle radius or the file writer.

// The record-form circle (cross, black halo, ring) with the radius R given.
void displayCircleOfRadius(ImageContent *image, const CornerDescriptor *record, float R,
                           float value);

typedef void (*CircleRenderer)(ImageContent *image, const CornerDescriptor *record, float value);
typedef CircleRenderer EllipseRenderer;
// The colour image drawAffineCorners writes, with circles drawn by circle
// and ellipses by ellipse; the caller deletes it. Null for a missing grey
// float image.
ImageContent *affineCornersImage(ImageContent *image, const FeatureList &list,
                                 CircleRenderer circle, EllipseRenderer ellipse = displayEllipse);
// The grey float image drawCorners writes; the caller deletes it. Null for a
// missing grey float image.
ImageContent *cornersImage(ImageContent *image, const FeatureList &list, float value);
// Draws as drawColorCorners into the colour float image (which stays the
// caller's) and returns the byte colour image to write; the caller deletes
// it. Null for a missing colour float image.
ImageContent *colorCornersImage(ImageContent *image, const FeatureList &list, float value);

#endif
