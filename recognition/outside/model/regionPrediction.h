#ifndef RECOGNITION_OUTSIDE_REGIONPREDICTION_H
#define RECOGNITION_OUTSIDE_REGIONPREDICTION_H

// Where the top-down resampling of a hypothesis looks: the regions its
// occurrences predict and the window of its segmentation. Shared by
// revovav's resampler and make-detector, which scores the object's own
// resampled hypothesis to calibrate the resampled threshold.

#include <vector>

#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/objectPose.h"
#include "recognition/outside/model/recoTypes.h"

// The region an occurrence predicts for a hypothesis (centre + scale * offset,
// scale ratio * scale, radius scale * regionFactor), false when it does not
// lie wholly inside a W x H image or cannot be placed.
bool predictRegion(const Hypothesis &hypo, const Occurrence &occ, float regionFactor, int W,
                   int H, InterestPoint &region);
class DetectorModel;

// The poses the top-down resampling samples a hypothesis in: its upright
// pose, and the pose fitted to the matched features around it where one
// fits (the better-matching one then stands; see objectPose.h).
std::vector<ObjectPose> resamplingPoses(const DetectorModel &model, const Hypothesis &hypo,
                                        int objWidth, int objHeight, float expFactor);
// The hypothesis moved to the object's centre and scale in the pose (its box
// following); as it is for the upright pose.
Hypothesis movedToPose(const Hypothesis &hypo, const ObjectPose &pose);

// The region an occurrence predicts under a pose of the hypothesis's object
// (a fitted one: turned, tilted or shifted; see objectPose.h): like
// predictRegion for the upright pose, with the same checks.
bool predictRegionInPose(const Hypothesis &hypo, const ObjectPose &pose, const Occurrence &occ,
                         float regionFactor, int W, int H, InterestPoint &region);
// The circular region of the given scale at the rounded position (x, y),
// with the same checks.
bool placeRegion(float x, float y, float scale, float regionFactor, int W, int H,
                 InterestPoint &region);

// The segmentation window of a resampled hypothesis: 1.75 times the object
// box around the centre, cut at the image's top-left and bottom-right.
void segmentationWindow(const Hypothesis &hypo, int objWidth, int objHeight, int W, int H,
                        int &x0, int &y0, int &width, int &height);

#endif
