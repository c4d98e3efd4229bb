#ifndef DESCRIPTORS_RAWSTAGES_H
#define DESCRIPTORS_RAWSTAGES_H

// The descriptor families up to the step at which each applies a learnt
// table (scale vector, mean or projection basis). The families call these
// and then apply their table; the table generator learns from the same
// values, so the learnt tables never depend on the tables they replace.
// Every function expects a float patch (the families check it first); for
// a missing or empty patch the output is all 0.

class ImageContent;

// Lengths of the raw vectors.
const int kRawSteerable = 14;
const int kRawInvariants = 12;
const int kRawMoments = 20;
const int kRawComplex = 15;
const int kGlohFilled = 204;  // GLOH histogram values that can be non-zero

// Steerable filters: the 14 responses (no table is applied).
void rawSteerable(ImageContent *patch, float *out);
// Differential invariants before the scaling by dinv_base.
void rawDiffInvariants(ImageContent *patch, float *out);
// Moments before the scaling by mom_base.
void rawMoments(ImageContent *patch, float *out);
// Complex filters before the scaling by cf_base.
void rawComplexFilters(ImageContent *patch, float *out);
// GLOH histogram (ESiftSize values) of the given gradient images, rotated
// by -angle, after its mean-absolute normalisation, before the projection
// with esift_pca_avg / esift_pca_base.
void rawGlohHistogram(ImageContent *magnitude, ImageContent *orientation, float angle,
                      float *out);
// Shape-context histogram (ShapeSize values), clipped and quantised, before
// the projection with sc_pca_avg / sc_pca_base.
void rawShapeContext(ImageContent *patch, float *out);
// Gradient-PCA vector (GPLEN values) after its mean-absolute normalisation,
// before the centring on avgs and the projection on eigs.
void rawGradientPca(ImageContent *patch, float *out);

#endif
