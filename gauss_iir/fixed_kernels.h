#ifndef GAUSS_IIR_FIXED_KERNELS_H
#define GAUSS_IIR_FIXED_KERNELS_H

#include "ImageContent/imageContent.h"

// Smoothing and derivative filters with small constant kernels. Derivatives
// here have their TRUE sign (dX6 of the ramp I = x is about +1).
//
// All images are grey float images of equal size, the output allocated by the
// caller. Samples beyond either end of a line take the end sample's value, for
// lines of any length. On bad arguments (null or empty images, differing
// sizes) a message goes to standard error and a valid output is filled with 0.

// 1-D passes (image, result): the names with H/Hor/smoothXX pass along x over
// every row, those with V/Ver/smoothYY along y over every column.
void HorConvSqrt2(ImageContent *image, ImageContent *result);  // 7-tap, sigma ~ sqrt(2)
void VerConvSqrt2(ImageContent *image, ImageContent *result);
void smoothXXH9(ImageContent *image, ImageContent *result);    // 9-tap smoothing
void smoothYYV9(ImageContent *image, ImageContent *result);
void DerXXH7(ImageContent *image, ImageContent *result);       // 7-tap second derivative
void DerYYV7(ImageContent *image, ImageContent *result);
void DerXXH9(ImageContent *image, ImageContent *result);       // 11-position second derivative
void DerYYV9(ImageContent *image, ImageContent *result);
void DerHConv6(ImageContent *image, ImageContent *result);     // 7-tap first derivative
void DerVConv6(ImageContent *image, ImageContent *result);
void DerHConv4(ImageContent *image, ImageContent *result);     // 4-tap, half-pixel shifted
void DerVConv4(ImageContent *image, ImageContent *result);
void HorConv5(ImageContent *image, ImageContent *result);      // 5-tap smoothing
void VerConv5(ImageContent *image, ImageContent *result);
void HorConv3(ImageContent *image, ImageContent *result);      // 3-tap smoothing
void VerConv3(ImageContent *image, ImageContent *result);
// 9-tap first derivative; the two outermost samples at each end give 0.
void DerHConv9(ImageContent *image, ImageContent *result);
void DerVConv9(ImageContent *image, ImageContent *result);

// Two-pass filters: the first pass into smooth_image, the second over it in
// place (no further plane; smooth_image may be image_in).
void smoothSqrt(ImageContent *image_in, ImageContent *smooth_image);  // HorConvSqrt2, VerConvSqrt2
void smooth5(ImageContent *image_in, ImageContent *smooth_image);     // HorConv5, VerConv5
void smooth3(ImageContent *image_in, ImageContent *smooth_image);     // HorConv3, VerConv3
void smooth9(ImageContent *image_in, ImageContent *smooth_image);     // smoothXXH9, smoothYYV9
void dX6(ImageContent *image_in, ImageContent *smooth_image);         // DerHConv6, VerConv5
void dY6(ImageContent *image_in, ImageContent *smooth_image);         // DerVConv6, HorConv5
// The products of dX6 and dY6 of the image (ix * ix, ix * iy, iy * iy in
// float) into xx, xy and yy: fast on small images such as the patches of the
// affine adaptation, which need no temporaries.
void gradientProducts6(ImageContent *image, ImageContent *xx, ImageContent *xy,
                       ImageContent *yy);
// The same products of an image of at most 32 pixels a side, interleaved as
// (xx, xy, yy, 0) per pixel in row order into quads (4 * size floats). False,
// with nothing written, for other images.
bool gradientProductQuads6(ImageContent *image, float *quads);
void dX4(ImageContent *image_in, ImageContent *smooth_image);         // DerHConv4, VerConv3
void dY4(ImageContent *image_in, ImageContent *smooth_image);         // DerVConv4, HorConv3
void dXX7(ImageContent *image_in, ImageContent *smooth_image);        // DerXXH7, VerConv5
void dYY7(ImageContent *image_in, ImageContent *smooth_image);        // DerYYV7, HorConv5
void dXY7(ImageContent *image_in, ImageContent *smooth_image);        // DerVConv6, DerHConv6
// Row y of dYY7, dYY9 and dXY7 of the image into out (its width in
// floats), made from the image alone: the same values as the row of the
// plane, for callers that combine them with other planes a row at a time.
void dYY7Row(ImageContent *image_in, int y, float *out);
void dYY9Row(ImageContent *image_in, int y, float *out);
void dXY7Row(ImageContent *image_in, int y, float *out);
void dXX9(ImageContent *image_in, ImageContent *smooth_image);        // DerXXH9, smoothYYV9
void dYY9(ImageContent *image_in, ImageContent *smooth_image);        // DerYYV9, smoothXXH9
void dXY9(ImageContent *image_in, ImageContent *smooth_image);        // DerVConv6, DerHConv6
void dXY9_2(ImageContent *image_in, ImageContent *smooth_image);      // DerVConv9, DerHConv9

// Direct differences; every output pixel is written, the border with 0.
void dX2(ImageContent *image_in, ImageContent *dximage);    // in[y][x+1] - in[y][x-1]
void dY2(ImageContent *image_in, ImageContent *dyimage);    // in[y+1][x] - in[y-1][x]
void dXX3(ImageContent *image_in, ImageContent *dximage);   // in[y][x-1] - 2 in + in[y][x+1]
void dYY3(ImageContent *image_in, ImageContent *dyimage);
void dXX5(ImageContent *image_in, ImageContent *dximage);   // in[y][x-2] - 2 in + in[y][x+2]
void dYY5(ImageContent *image_in, ImageContent *dyimage);
void dXX_YY3(ImageContent *image_in, ImageContent *dyimage);  // 5-point Laplacian

#endif
