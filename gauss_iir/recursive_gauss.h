#ifndef GAUSS_IIR_RECURSIVE_GAUSS_H
#define GAUSS_IIR_RECURSIVE_GAUSS_H

#include <vector>

#include "ImageContent/imageContent.h"

// Recursive (IIR) Gaussian smoothing and derivatives of grey float images.
// Each 1-D pass is a fourth-order causal plus anti-causal recursion in
// Deriche's form, so the cost per pixel does not depend on sigma.
//
// Sign convention: the first-derivative passes return the NEGATED derivative
// (dX of the ramp I = x is about -1); second derivatives have their true sign.
//
// All images are grey float images (fel) of equal size; outputs are allocated
// by the caller. On bad arguments (null or empty images, differing sizes,
// sigma not a positive finite number) a message goes to standard error and a
// valid output image is filled with 0.

// Number of floats in a coefficient array and the index of each coefficient.
enum {
  IIR_N00P = 0, IIR_N11P, IIR_N22P, IIR_N33P,
  IIR_N11M, IIR_N22M, IIR_N33M, IIR_N44M,
  IIR_D11P, IIR_D22P, IIR_D33P, IIR_D44P,
  IIR_D11M, IIR_D22M, IIR_D33M, IIR_D44M,
  IIR_SCALE,
  IIR_COEF_COUNT
};

// Fills the causal numerators (0..3) and denominators (8..11) of coefs from
// the shape parameters of one kernel at scale sigma.
void set_nii_and_dii(float sigma, float a0, float a1, float b0, float b1, float c0,
                     float c1, float omega0, float omega1, float *coefs);
// Fill all 17 coefficients of the smoothing, first-derivative and
// second-derivative kernels.
void set_smooth_coefficients(float sigma, float *coefs);
void set_derive_coefficients(float sigma, float *coefs);
void set_second_derive_coefficients(float sigma, float *coefs);

// One pass: `vertical` filters every row of image along x into xp,
// `horizontal` every column along y into yp. Lines of any length >= 1 are
// accepted (samples beyond a line take the end sample's value). The output
// may be the input image.
void vertical(ImageContent *image, ImageContent *xp, float *coefs);
void horizontal(ImageContent *image, ImageContent *yp, float *coefs);

// Whole-image operations; scale is sigma in pixels.
void smooth(ImageContent *image_in, ImageContent *smooth_image, float scale);
void smooth(ImageContent *image_in, ImageContent *smooth_image, float scalex, float scaley);
// smooth(image_in, smooth_image, scale) on the given rows of smooth_image
// only (each row bit for bit the one smooth gives; rows outside the image
// are ignored); the other rows are left as they are. The pass along y still
// runs over every column, the pass along x only over the given rows: for a
// caller that reads a few rows of a large image.
void smoothRows(ImageContent *image_in, ImageContent *smooth_image, float scale,
                const std::vector<int> &rows);
void dX(ImageContent *image_in, ImageContent *x_image, float scale);
void dY(ImageContent *image_in, ImageContent *y_image, float scale);
void dXY(ImageContent *image_in, ImageContent *xy_image, float scale);
void dXX(ImageContent *image_in, ImageContent *xx_image, float scale);
void dYY(ImageContent *image_in, ImageContent *yy_image, float scale);
void dX(ImageContent *image_in, ImageContent *image_out, float scalex, float scaley);
void dY(ImageContent *image_in, ImageContent *image_out, float scalex, float scaley);
// Laplacian: second x derivative plus second y derivative.
void dXX_YY(ImageContent *image_in, ImageContent *xx_image, float scale);

#endif
