#ifndef LIBS_ZEREVODOROZ_MORPHOLOGY_H
#define LIBS_ZEREVODOROZ_MORPHOLOGY_H

// Grey-level morphology on GrayImage (pixel (x, y) is column x, row y).
//
// Weighted filters: the mask has odd width and height and its centre at
// ((w-1)/2, (h-1)/2); a mask value above 0 selects a neighbour and weights
// it, other values exclude it. Mask pixel (i + hx, k + hy) meets image pixel
// (x + i, y + k) (no mirroring). Box filters work on two-valued images with
// foreground fg and background bg, counting by running box sums.
//
// Every filter leaves the pixels it cannot compute (the border bands, or the
// whole image when it is smaller than the mask or box) at the input value,
// never changes its input, and works when the result is the input or mask.

#include "libs/image/grayImage.h"

void erode(const GrayImage &image, const GrayImage &mask, GrayImage &result);
void dilate(const GrayImage &image, const GrayImage &mask, GrayImage &result);
void opening(const GrayImage &image, const GrayImage &mask, GrayImage &result);
void closing(const GrayImage &image, const GrayImage &mask, GrayImage &result);

void erodeBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg);
void dilateBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg);
void openingBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg);
void closingBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg);

// (2r+1) x (2r+1) masks of zeros with a disc (offsets with j^2 + i^2 <= r^2)
// or the centre row and column set to value.
void createCircleMask(int r, float value, GrayImage &mask);
void createCrossMask(int r, float value, GrayImage &mask);

#endif
