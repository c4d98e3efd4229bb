#ifndef RECOGNITION_RESAMPLEPOSE_H
#define RECOGNITION_RESAMPLEPOSE_H

// The regions the top-down resampling samples when a hypothesis's object
// is seen in a fitted pose (recognition/outside/model/objectPose.h).

#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/objectPose.h"
#include "recognition/outside/model/recoTypes.h"

// The region an occurrence predicts under the pose: like predictRegion for
// the upright pose, false when it does not lie wholly inside a W x H image.
bool predictRegionInPose(const Hypothesis &hypo, const ObjectPose &pose, const Occurrence &occ,
                         float regionFactor, int W, int H, InterestPoint &region);

#endif
