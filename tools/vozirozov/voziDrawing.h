#ifndef VOZIROZOV_VOZIDRAWING_H
#define VOZIROZOV_VOZIDRAWING_H

// Region drawing of vozirozov. Its records hold the characteristic scale,
// while the drawn region is three times that size.

#include "voziRecord.h"

class ImageContent;

// The record's ellipse at three times its scale, with a centre cross.
void displayEllipse3(ImageContent *image, const CornerDescriptor *record, float value);

// Draws every region into a copy of the grey float image (ellipses by
// displayEllipse3 when mi11 or mi22 differs from 1, circles otherwise) and
// writes a PNG in which the regions are yellow. The value is not used.
// False, with a message, when the PNG could not be written.
bool drawAffineCorners(ImageContent *image, const VoziList &list, const char *name, float value);
// The same for the image read from a file (made grey and float first);
// false, with a message, when the image cannot be read.
bool drawAffineCornersFromFile(const char *imageName, const VoziList &list, const char *name,
                               float value);

#endif
