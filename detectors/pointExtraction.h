#ifndef DETECTORS_POINTEXTRACTION_H
#define DETECTORS_POINTEXTRACTION_H

// Turning response images into region records, and filtering and classifying
// the records. Records that leave a list here are deleted.

#include <vector>

#include "features/corner.h"

class ImageContent;

// Appends every strict 3x3 local maximum above threshold, visiting rows and
// columns 5 .. side - 6 in row-major order: x = column, y = row,
// cornerness = value, cornerScale = scale, point_type = type.
void findMax(ImageContent *response, FeatureList &list, float threshold, float scale, int type);

// 1 when no masked pixel (mask > 0) of the 3x3 block around (col, row) has a
// larger response and the response reaches the threshold; else 0 (also for a
// block that leaves either image).
int checkMaskHarris(ImageContent *response, ImageContent *mask, int col, int row,
                    float threshold);

// For every mask pixel (mask > 0) in rows and columns 5 .. side - 6 and every
// response image j in order: a record at (col, row) with cornerness
// R_j(row, col) and scale scales[j] when checkMaskHarris holds. Prints
// "nb edges " and the number of mask pixels. Response images whose size
// differs from the mask's are skipped.
void findMaxMask(std::vector<ImageContent *> responses, ImageContent *mask, FeatureList &list,
                 float threshold, std::vector<float> scales, int type);

// Removes weaker near-duplicates of equal scale (lists of 100 records or
// more only), keeping the survivors in the order in which they stayed.
void removeNeighbours(FeatureList &list);

// Keeps the records with cornerness > 2000, |laplacian| > 15 and an
// extremum type.
void thresholdCorners(FeatureList &list);

// Laplacian at the record's scale s and at s / factor and s * factor: sets
// laplacian and, for a maximum or minimum over the three scales,
// extremum_type; then removes the records whose extremum_type is 0. The third
// argument has no effect.
void computLaplacian(ImageContent *image, FeatureList &list, float unused, float factor);

// 1 when margin < x, margin < y, x < width - margin and y < height - margin.
int check(int x, int y, int width, int height, int margin);

#endif
