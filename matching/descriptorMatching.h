#ifndef MATCHING_DESCRIPTORMATCHING_H
#define MATCHING_DESCRIPTORMATCHING_H

// Pairing of the regions of two images by descriptor similarity, optionally
// restricted by a known epipolar geometry or homography, and the direct
// comparison of two regions' normalised image patches.
//
// The descriptor distance is the squared Euclidean distance, taken only
// between records whose descriptors have the same, non-zero length; other
// pairs never match. Thresholds (maxD, thr) compare with that squared value.
// Output lists are appended to; records are never copied or deleted.

#include "features/corner.h"

class ImageContent;
class Matrix;

// Squared distance of the two descriptors into d; false (d untouched) when
// their lengths differ or are zero.
bool descriptorDistance(const CornerDescriptor *a, const CornerDescriptor *b, float &d);

// Fills the patch with the region's neighbourhood sampled through
// (cornerScale / f) x shape x rotation by angle (0 outside the image), then
// normalises it photometrically over the disc inscribed in the patch.
void getNormPoint(ImageContent *image, const CornerDescriptor *region, ImageContent *patch,
                  float f);
// Root of the summed squared difference of the two regions' 63 x 63
// normalised patches.
float SSD(ImageContent *image1, const CornerDescriptor *region1, ImageContent *image2,
          const CornerDescriptor *region2);
// Removes the pairs whose patch distance is above max.
void SSD(ImageContent *image1, FeatureList &list1, ImageContent *image2, FeatureList &list2,
         float max);

// For every region of list1 the most similar region of list2 below maxD that
// lies closer than 5 px to its epipolar line under F: appended to out1, out2;
// out3 gets the candidate that was best just before it (or the best again).
// M is not read.
void matchDescriptors(const FeatureList &list1, const FeatureList &list2, const Matrix &M,
                      const Matrix &F, FeatureList &out1, FeatureList &out2, FeatureList &out3,
                      float maxD);
// The same search with a homography (closer than 5 px to the image of the
// region); list1 and list2 become the found pairs. M is not read.
void checkMatchDescriptors(FeatureList &list1, FeatureList &list2, const Matrix &M,
                           const Matrix &H, float maxD);
// Every pair below maxD, thinned so that each record stays in its first pair
// only; list1 and list2 become the pairs. M and M2 are not read.
void matchDescriptorsSimilar(FeatureList &list1, FeatureList &list2, const Matrix &M,
                             const Matrix &M2, float maxD);
// Best matches in both directions (F forward, its transpose backward) kept
// when the backward search leads back to the same record of list1, directly
// or through a runner-up; list1 and list2 become the pairs. H is not read.
void matchDescriptorsNearest(FeatureList &list1, FeatureList &list2, const Matrix &H,
                             const Matrix &F, float thr);

#endif
