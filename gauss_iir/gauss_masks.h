#ifndef GAUSS_IIR_GAUSS_MASKS_H
#define GAUSS_IIR_GAUSS_MASKS_H

#include "ImageContent/imageContent.h"

// Sampled Gaussian and Gaussian-derivative masks, and filters evaluated at a
// single pixel.
//
// A mask for scale s has 2n+1 rows and columns with n = rint(3 s); entry
// [n + r][n + c] belongs to row offset r (y) and column offset c (x). The masks
// are kept in a cache keyed by the exact scale, so points evaluated at a few
// alternating scales do not rebuild them. The cache and the current masks
// below belong to the calling thread: threads never share them.
//
// Sign convention: masks are applied as correlations, so responses of odd
// total order are the NEGATED derivative (dXf of the ramp I = x is about -1).

namespace gauss_masks {
// State of the most recently prepared scale. All zero / null before the first
// preparation and after a preparation for an unusable scale: not a positive
// finite number, or a mask wider than 8193 pixels (rint(3 s) > 4096); point
// responses at such scales are 0.
extern thread_local int size;      // half-size n of the current masks
extern thread_local float total;   // sum of all entries of the Gaussian mask
extern thread_local float sum_x;   // sum of the centre row of table_exp_x over column offsets -n..0
// Masks of the current scale; null while not built for it.
extern thread_local float **table_exp;
extern thread_local float **table_exp_x, **table_exp_xx, **table_exp_xy, **table_exp_lap;
extern thread_local float **table_exp_xxx, **table_exp_xxy;
extern thread_local float **table_exp_xxxx, **table_exp_xxxy, **table_exp_xxyy;
// Number of Gaussian masks built so far (each cache miss of initGauss).
unsigned long gaussBuildCount();
// Number of derivative masks built so far (all kinds together).
unsigned long derivativeBuildCount();
}  // namespace gauss_masks

// Mask preparation: make the masks of `scale` current, building what is not
// cached yet. Each derivative preparation starts with initGauss(scale).
void initGauss(float scale);
void initGaussX(float scale);
void initGaussXX(float scale);
void initGaussXY(float scale);
void initGaussLap(float scale);
void initGaussXXX(float scale);
void initGaussXXY(float scale);
void initGaussXXXX(float scale);
void initGaussXXXY(float scale);
void initGaussXXYY(float scale);

// Sum of gauss[n + r][n + c] * image[y + r][x + c] over r, c in -n..n, with n
// the current size; 0 when the window leaves the image or gauss is null.
float convolution(int x, int y, ImageContent *image_in, float **gauss);
// The same with the mask transposed (turns an x mask into a y mask).
float inv_convolution(int x, int y, ImageContent *image_in, float **gauss);

// Point responses at column x, row y, normalised by the Gaussian mask's total
// (and sum_x for first derivatives); 0 where the mask does not fit.
float smoothf(int x, int y, ImageContent *image_in, float scale);
// ra, rb, rc = smoothf of a, b and c at (x, y), in one pass over the window.
void smoothf3(int x, int y, ImageContent *a, ImageContent *b, ImageContent *c, float scale,
              float &ra, float &rb, float &rc);
// The same three values for an image of interleaved (a, b, c, -) quadruples,
// w x h of them in row order. False, with nothing changed but the mask cache,
// where the mask or its window do not fit (smoothf3 then gives its answer).
bool smoothf3Quads(int x, int y, const float *quads, int w, int h, float scale, float &ra,
                   float &rb, float &rc);
float dXf(int x, int y, ImageContent *image_in, float scale);
float dYf(int x, int y, ImageContent *image_in, float scale);
float dXXf(int x, int y, ImageContent *image_in, float scale);
float dYYf(int x, int y, ImageContent *image_in, float scale);
float dXYf(int x, int y, ImageContent *image_in, float scale);
float dXX_YYf(int x, int y, ImageContent *image_in, float scale);
float dXXXf(int x, int y, ImageContent *image_in, float scale);
float dYYYf(int x, int y, ImageContent *image_in, float scale);
float dXXYf(int x, int y, ImageContent *image_in, float scale);
float dXYYf(int x, int y, ImageContent *image_in, float scale);
float dXXXXf(int x, int y, ImageContent *image_in, float scale);
float dYYYYf(int x, int y, ImageContent *image_in, float scale);
float dXXXYf(int x, int y, ImageContent *image_in, float scale);
float dXYYYf(int x, int y, ImageContent *image_in, float scale);
float dXXYYf(int x, int y, ImageContent *image_in, float scale);

// The local jet at column x, row y: out[0 .. count) = smoothf, dXf, dYf,
// dXXf, dXYf, dYYf, dXXXf, dXXYf, dXYYf, dYYYf, dXXXXf, dXXXYf, dXXYYf,
// dXYYYf, dYYYYf, the first count of them (count 1 to 15), each bit for bit
// the value of its own function. The sums are taken side by side in one pass
// over the window; the masks are prepared in this order, as by the calls one
// after another.
const int kLocalJetValues = 15;
void localJetAt(int x, int y, ImageContent *image_in, float scale, int count, float *out);

// Recursive filters evaluated at a point: the (2n+1)-square window around
// (x, y), n the current size (of the latest mask preparation), is filtered by
// the whole-image operation of the same name and its centre returned; 0 when
// the window leaves the image.
float smooth(int x, int y, ImageContent *image_in, float scale);
float dX(int x, int y, ImageContent *image_in, float scale);
float dY(int x, int y, ImageContent *image_in, float scale);
float dXY(int x, int y, ImageContent *image_in, float scale);
float dXX(int x, int y, ImageContent *image_in, float scale);
float dYY(int x, int y, ImageContent *image_in, float scale);

// Anisotropic Gaussian at a point with its own (2 rint(3 scaley) + 1) x
// (2 rint(3 scalex) + 1) mask, each half-size limited by the image; 0 when the
// window leaves the image. Ends the program (non-zero status) with
// "smoothing scale bigger than image" for an empty image.
float smooth(int x, int y, ImageContent *image_in, float scalex, float scaley);

// Writes the mask (of the current size) as text, one line per row, each value
// followed by a blank; prints "not OK" when the file cannot be opened.
void write(float **gauss, const char *filename);
// Draws the Laplacian mask of `scale`, mapped to grey values around 128, into
// the window centred at (x, y) when it fits inside the image.
void drawGauss(ImageContent *image_in, int x, int y, float scale);

#endif
