#ifndef VOZIROZOV_SCALESPACEPEAKS_H
#define VOZIROZOV_SCALESPACEPEAKS_H

// Point selection of vozirozov's scale-space detectors: the Hessian images of
// a pyramid level, the Laplacian scale selection across levels, the three
// per-level searches that turn response peaks into records, the
// neighbourhood suppression they share, and the normalised inverse square
// root of a second-moment matrix.
//
// Every level list holds one float image per pyramid level (level 0 the
// finest); the scale list holds the levels' scale factors. Records get
// input-image positions, the interpolated scale, the response as
// cornerness, levelIndex (level of the Laplacian extremum, >= 2),
// pyramidIndex (level of the peak), extremum_type and extraType (the
// search's type).

#include <vector>

#include "tools/vozirozov/voziRecord.h"

class ImageContent;
typedef std::vector<ImageContent *> ImageList;

// trace = dXX9 + dYY9 and determinant = dXX9 dYY9 - 110 dXY9_2^2 of the image;
// both outputs have the image's size (nothing is written otherwise).
void hessian2(ImageContent *image, ImageContent *determinant, ImageContent *trace);

// Level of the Laplacian extremum across scales at input position (x, y) for
// a peak found on `level`: the profile samples Laplacian k at (x, y) /
// scales[k] for k = 0, 1, ... below level + above, up to the first level
// where the point lies within 3 pixels of the border; the first k from
// max(2, level - below) with a strict maximum above 5 or minimum below -5
// over k-2 .. k+2 is returned, with the interpolated scale and +1 / -1 in
// the outputs; -1 (outputs untouched) when there is none.
int getLapMax3(const ImageList &laplacians, const std::vector<float> &scales, int level,
               int below, int above, float x, float y, float &scale, int &extremum);

// Strict 3x3 maxima whose four edge neighbours exceed the threshold, on
// levels 1 .. n-2, rows and columns 3 .. size-4. Type 1 places the record at
// the sub-pixel peak and gives it the normalised shape of the moment images
// xx, xy, yy; any other type keeps the pixel position and the identity shape
// (the moment lists are then not read).
void harris_lap3(const ImageList &response, const ImageList &xx, const ImageList &xy,
                 const ImageList &yy, const ImageList &laplacians,
                 const std::vector<float> &scales, VoziList &list, float threshold, int type);
// Every unmasked edge pixel above the threshold, at its pixel position; each
// accepted point clears the mask within `radius` on its level.
void edge_lap2(const ImageList &edges, const ImageList &mask, const ImageList &xx,
               const ImageList &xy, const ImageList &yy, const ImageList &laplacians,
               const std::vector<float> &scales, VoziList &list, float threshold, int radius,
               int type);
// Unmasked strict 3x3 maxima above the threshold (edge neighbours too), at
// the sub-pixel peak; each accepted point clears the mask within `radius`,
// and is kept only when its axis ratio (1 for types other than 1) exceeds
// ratioThreshold.
void sedge_lap(const ImageList &response, const ImageList &mask, const ImageList &xx,
               const ImageList &xy, const ImageList &yy, const ImageList &laplacians,
               const std::vector<float> &scales, VoziList &list, float threshold, int radius,
               float ratioThreshold, int type);

// Sets the pixels within `radius` rows and columns of (column, row), clipped
// to the image, to 0.
void clearNeighbourhood(int column, int row, int radius, ImageContent *image);

// Replaces the symmetric matrix (a b; b c) by its inverse square root scaled
// to determinant 1 and gives the axis factors l1 <= l2 (l1 l2 = 1) and the
// angle of the principal axis. Returns true when it did. An isotropic matrix
// (a = c, b = 0) changes nothing; a matrix with a negative or undefined
// eigenvalue gets only the angle written and prints two diagnostic lines; a
// singular one gets only the angle. Float arithmetic throughout.
bool invSqrRoot2(float &a, float &b, float &c, float &l1, float &l2, float &angle);

// second = 0 wherever first <= 0 or second <= 100 (images of one size).
void maskResponse(ImageContent *first, ImageContent *second);

#endif
