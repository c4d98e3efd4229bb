#ifndef RECOGNITION_OUTSIDE_GREYPLANE_H
#define RECOGNITION_OUTSIDE_GREYPLANE_H

// Grey planes from image files and their rescaling.

#include <string>

#include "recognition/outside/model/recoTypes.h"

// Reads a PNG, PGM or PPM file as grey values 0..255 (0.3 r + 0.59 g + 0.11 b for
// colour). False with a message when nothing could be read.
bool loadGreyPlane(const std::string &fileName, FloatPlane &out, std::string &error);

// The plane's bilinear sample at (x, y), its border continued outward.
float clampedSample(const FloatPlane &p, float x, float y);

// The plane resampled by `factor` (bilinear; averaged over the source
// footprint when shrinking, so that no detail aliases).
FloatPlane rescalePlane(const FloatPlane &plane, float factor);

#endif
