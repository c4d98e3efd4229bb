#ifndef MATCHING_MATCHCHECKS_H
#define MATCHING_MATCHCHECKS_H

// Checks of candidate matches against a known relation between two images:
// a homography H (image 1 to image 2) or a fundamental matrix F. Pair lists
// are two feature lists of equal length, entry i of one matched with entry i
// of the other; a filter drops the same index from both lists, keeps the
// order of the rest and never deletes a record. Comparisons are strict, so a
// value that is not a number fails a pair test.

#include <iostream>

#include "features/corner.h"

class Matrix;

// ---- pair tests and local measures of H ---------------------------------------------

// The region lies closer than maxd to (x, y) and the scale ratio
// s / cornerScale is within the relative tolerance f of the expected e.
bool checkIfCorrect(float x, float y, float s, const CornerDescriptor *region, float maxd,
                    float e, float f);
// Inverse magnification of H along x (10 / length of the image of a 10 px
// step) and the direction of that image, at (x, y) ...
void getScaleAngle(float x, float y, const Matrix &H, float &scale, float &angle);
// ... and at the origin, with a 100 px step.
void getScaleAngle(const Matrix &H, float &scale, float &angle);
// Direction of the image of the step (2 cornerScale, 0) from the region.
void getAngle(const CornerDescriptor *region, const Matrix &H, float &angle);
// The orientation difference region2 - region1, wrapped into [-pi, pi], is
// within tol of e.
bool checkAngle(const CornerDescriptor *region1, const CornerDescriptor *region2, float e,
                float tol);
// dist = distance of region2 from the image of region1 under H (always
// written); true when dist < maxd.
bool checkHomog(const CornerDescriptor *region1, const CornerDescriptor *region2, const Matrix &H,
                float maxd, float &dist);
// dist = distance of region2 from the epipolar line F (x1, y1, 1)^T of
// region1 (always written); true when dist < maxd.
bool checkEpip(const CornerDescriptor *region1, const CornerDescriptor *region2, const Matrix &F,
               float maxd, float &dist);

// ---- list filters and builders -------------------------------------------------------
// Filters of two lists report " different list size " and change nothing when
// the lists differ in length.

// Keeps a pair only when neither of its records (the same record, not equal
// values) belongs to a kept pair before it.
void removeFloatMatches(FeatureList &list1, FeatureList &list2);
// Drops the regions whose image under H falls left of or above margin, or
// beyond width - margin or height - margin. A non-finite image stays.
void removeOutLiers(FeatureList &list, const Matrix &H, float width, float height, float margin);
// Drops the pairs whose orientation difference departs from H's local
// rotation by more than maxErr; returns the summed error of all pairs examined
// divided by the number kept (0 when none is kept or the lists differ).
float checkAngleByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H,
                             float maxErr);
// Drops the pairs whose scale ratio departs from H's local magnification by a
// relative amount above maxErr. A non-finite ratio stays.
void checkScaleByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H, float maxErr);
// Drop the pairs failing checkEpip / checkHomog with maxd.
void checkPointsByEpipolar(FeatureList &list1, FeatureList &list2, const Matrix &F, float maxd);
void checkPointsByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H, float maxd);
// Appends to out1, out2 every pair whose positions agree under H closer than
// maxd; one record may appear in several pairs.
void matchPointsByHomography(const FeatureList &list1, const FeatureList &list2, FeatureList &out1,
                             FeatureList &out2, const Matrix &H, float maxd);
// Keeps the pairs passing checkHomog (useHomography != 0) or checkEpip with
// the matrix M. Lists of different size: "size not equal ", no change.
void checkMatches(FeatureList &list1, FeatureList &list2, const Matrix &M, float maxd,
                  int useHomography);
// Interactive refinement of H: up to 15 rounds of matching by position within
// the distance d and refitting H from the matches (more than 10 needed, else d
// widens by 2; after a fit d narrows by 1 while above 1). After each round one
// character is read from answers; "y" stops. A failed fit keeps the previous H.
void computeHomographyPrec(const FeatureList &list1, const FeatureList &list2, Matrix &H,
                           float distance, std::istream &answers = std::cin);

#endif
