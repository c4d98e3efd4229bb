#ifndef FEATURES_PHOTOMETRIC_H
#define FEATURES_PHOTOMETRIC_H

class ImageContent;

// Photometric normalisation of a patch: mean m and spread sd of the pixels
// under patch_mask (mask > 0); every pixel v becomes (50 / sd)(v - m) + 128
// clamped to 0..255. A patch with no spread under the mask becomes 128.
// The three trailing arguments have no effect.
void normalize(ImageContent *patch, int x, int y, float radius);

// Normalisation around (x, y): Gaussian-weighted mean over the square of
// half-size ceil(r/2), spread over the disc of radius ceil(0.8 r); the square
// of half-size trunc(r) becomes (100 / sd)(v - m) + 128 (no clamping; 128
// when the spread is 0). Pixels outside the patch are neither read nor written.
void normalize1(ImageContent *patch, int x, int y, float r);

#endif
