#ifndef VOZIROZOV_IMAGEADDITIONS_H
#define VOZIROZOV_IMAGEADDITIONS_H

// Image operations of vozirozov: the clamped affine warp that samples every
// patch, a min-max stretch, gradient magnitude / orientation builders and a
// squared distance with early exits. Images are grey float images (fel);
// orientations are radians in (-pi, pi] as atan2 gives them.

class ImageContent;

// Fills dst with the source sampled around (x, y) under the matrix
// [a11 a12; a21 a22]: pixel (row hy + j, column hx + i) takes the source at
// u = x + a11 i + a12 j, v = y + a21 i + a22 j, with hx = W/2 and hy = H/2
// (one less for an even side). Bilinear where the four neighbours lie in the
// source, otherwise the nearest border pixel unweighted. Every pixel is
// written, an even image's last row and column included.
void interpolateClamped(ImageContent *dst, ImageContent *src, float x, float y, float a11,
                        float a12, float a21, float a22);
// The same warp for scales sx, sy and an angle in degrees.
void interpolateClamped(ImageContent *dst, ImageContent *src, float x, float y, float sx,
                        float sy, float angleDegrees);

// Stretches a grey float (type 2) or byte (type 1) image so that its
// smallest pixel becomes 0 and its largest 255; a flat image becomes 0.
void normalizeMinMax(ImageContent *image);

// Gradient images. Every image is a grey float image of the input's size;
// false (nothing written) when one is missing or of another size.
// Derivatives by dX6 / dY6, then magnitude and orientation.
bool GradOriImages_d6(ImageContent *image, ImageContent *dx, ImageContent *dy,
                      ImageContent *magnitude, ImageContent *orientation);
// Magnitude and orientation of two given derivative images.
bool GradOriImages_xy(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                      ImageContent *orientation);
// Central differences (dX2 / dY2) into the outputs, then the magnitude
// replaces the first and the orientation the second.
bool GradOriImages3(ImageContent *image, ImageContent *first, ImageContent *second);

// Squared Euclidean distance of a and b over n values that gives up early:
// after 10 and after 25 values the partial sum is returned when it already
// exceeds the bound. Never reads beyond n values.
float distEucBounded(const float *a, const float *b, int n, float bound);

#endif
