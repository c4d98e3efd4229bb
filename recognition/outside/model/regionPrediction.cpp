/*
 * Computes the image regions that a hypothesis' occurrences predict, either upright or under a
 * fitted pose, along with the poses to sample and the segmentation window. predictRegion and
 * predictRegionInPose map an occurrence offset to an image position and scale, then pass both to
 * placeRegion, which refuses any region not wholly inside the W x H image. movedToPose keeps a
 * hypothesis' box consistent with a pose's centre and scale.
 */
#include "recognition/outside/model/regionPrediction.h"

#include <algorithm>
#include <cmath>

#include "recognition/outside/model/detectorModel.h"

bool predictRegion(const Hypothesis &hypo, const Occurrence &occ, float regionFactor, int W,
                   int H, InterestPoint &region) {
  const float fx = roundf(hypo.dScale * occ.dx + (float)hypo.x);
  const float fy = roundf(hypo.dScale * occ.dy + (float)hypo.y);
  return placeRegion(fx, fy, occ.ratio * hypo.dScale, regionFactor, W, H, region);
}

std::vector<ObjectPose> resamplingPoses(const DetectorModel &model, const Hypothesis &hypo,
                                        int objWidth, int objHeight, float expFactor) {
  // The upright pose always comes first, and the fitted pose is added only when it is not itself
  // upright.
  std::vector<ObjectPose> poses{uprightPose(hypo)};
  const float size = (float)std::max(objWidth, objHeight) * hypo.dScale;
  const ObjectPose fitted = fitObjectPose(
      hypo, objWidth, objHeight, model.poseCorrespondences(hypo, size, expFactor, false));
  if (!fitted.upright) poses.push_back(fitted);
  return poses;
}

Hypothesis movedToPose(const Hypothesis &hypo, const ObjectPose &pose) {
  Hypothesis moved = hypo;
  if (pose.upright) return moved;
  moved.x = (int)std::lround((float)hypo.x + pose.shiftX);
  moved.y = (int)std::lround((float)hypo.y + pose.shiftY);
  // The box follows (MDL selection compares hypotheses by their boxes).
  const float grow = hypo.dScale > 0 ? pose.scale / hypo.dScale : 1.0f;
  if (std::isfinite(grow) && grow > 0) {
    moved.nBoxWidth = (int)std::lround(hypo.nBoxWidth * grow);
    moved.nBoxHeight = (int)std::lround(hypo.nBoxHeight * grow);
  }
  moved.nBoxX1 = moved.x - moved.nBoxWidth / 2;
  moved.nBoxY1 = moved.y - moved.nBoxHeight / 2;
  moved.dScale = pose.scale;
  return moved;
}

bool predictRegionInPose(const Hypothesis &hypo, const ObjectPose &pose, const Occurrence &occ,
                         float regionFactor, int W, int H, InterestPoint &region) {
  if (pose.upright) return predictRegion(hypo, occ, regionFactor, W, H, region);
  const float fx = roundf(pose.a11 * occ.dx + pose.a12 * occ.dy + ((float)hypo.x + pose.shiftX));
  const float fy = roundf(pose.a21 * occ.dx + pose.a22 * occ.dy + ((float)hypo.y + pose.shiftY));
  return placeRegion(fx, fy, occ.ratio * pose.scale, regionFactor, W, H, region);
}

bool placeRegion(float fx, float fy, float s, float regionFactor, int W, int H,
                 InterestPoint &region) {
  const float fr = roundf(s * regionFactor);
  // Predictions that are not finite or far outside cannot name a pixel.
  const float far = 1e8f;
  // The test is written negated so that NaN fails too, and the bound keeps the int conversions
  // below in range.
  if (!(std::fabs(fx) < far && std::fabs(fy) < far && std::fabs(fr) < far)) return false;
  const int x = (int)fx, y = (int)fy, r = (int)fr;
  // The whole radius must fit inside the image: with W = 100, x = 90 and r = 10, x + r = 100 is
  // refused.
  if (x - r < 0 || y - r < 0 || x + r >= W || y + r >= H) return false;
  region = InterestPoint();
  region.x = x;
  region.y = y;
  region.scale = s;
  region.value = 1.0f;
  region.angle = 0.0f;
  region.l1 = s;
  region.l2 = s;
  return true;
}

void segmentationWindow(const Hypothesis &hypo, int objWidth, int objHeight, int W, int H,
                        int &x0, int &y0, int &width, int &height) {
  const int bw = (int)std::floor(objWidth * hypo.dScale * 1.75 + 0.5);
  const int bh = (int)std::floor(objHeight * hypo.dScale * 1.75 + 0.5);
  x0 = hypo.x - bw / 2;
  y0 = hypo.y - bh / 2;
  // Only the top-left corner is clamped to 0. Width and height are then cut to what remains up to
  // W and H, so a window cut on the left keeps its full size bw when that fits.
  if (x0 <= 0) x0 = 0;
  if (y0 <= 0) y0 = 0;
  width = std::min(W - x0, bw);
  height = std::min(H - y0, bh);
}
