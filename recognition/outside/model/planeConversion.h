#ifndef RECOGNITION_OUTSIDE_PLANECONVERSION_H
#define RECOGNITION_OUTSIDE_PLANECONVERSION_H

// Between the program's grey images and feature vectors and the voting
// code's planes and value lists.

#include <vector>

#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/model/opGrayImage.h"

FloatPlane toPlane(const GrayImage &image);
OpGrayImage toGrayImage(const FloatPlane &plane);
FeatureValues toValues(const FeatureVector &v);
FeatureVector toFeatureVector(const FeatureValues &v);
std::vector<FeatureValues> toValueLists(const std::vector<FeatureVector> &vs);
// Takes the values over (a list that is not moved in is copied first).
std::vector<FeatureVector> toFeatureVectors(std::vector<FeatureValues> vs);

#endif
