#ifndef RECOGNITION_OUTSIDE_FOREGROUNDMAP_H
#define RECOGNITION_OUTSIDE_FOREGROUNDMAP_H

// A test image's segmentation map limits a cue's features to the map's
// foreground (pixels above 0). A map that is all zero (the program's "no
// map") or not of the image's size limits nothing.

#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/opGrayImage.h"

// True when the map is of the image's size and marks some foreground.
bool mapLimitsFeatures(const OpGrayImage &map, int width, int height);

// Keeps the points whose centre lies on the map's foreground, with their
// features and patches (when there are any); nothing changes when the map
// limits nothing.
void keepForeground(const OpGrayImage &map, int width, int height, CueExtraction &ex);

#endif
