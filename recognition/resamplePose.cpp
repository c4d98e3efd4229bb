/*
 * Predicts where an occurrence's region lies when the hypothesis's object is seen in a fitted
 * pose, passing upright poses to predictRegion and mapping the others through the pose's affine
 * terms.
 */
#include "recognition/resamplePose.h"

#include <cmath>

#include "recognition/outside/model/regionPrediction.h"

bool predictRegionInPose(const Hypothesis &hypo, const ObjectPose &pose, const Occurrence &occ,
                         float regionFactor, int W, int H, InterestPoint &region) {
  if (pose.upright) return predictRegion(hypo, occ, regionFactor, W, H, region);
  // The occurrence offset goes through the pose's 2 x 2 matrix and is added to the centre and
  // shift: a11 = 1, a12 = 0, dx = 4, x = 10 and shiftX = 2 give fx = 16.
  const float fx = roundf(pose.a11 * occ.dx + pose.a12 * occ.dy + ((float)hypo.x + pose.shiftX));
  const float fy = roundf(pose.a21 * occ.dx + pose.a22 * occ.dy + ((float)hypo.y + pose.shiftY));
  return placeRegion(fx, fy, occ.ratio * pose.scale, regionFactor, W, H, region);
}
