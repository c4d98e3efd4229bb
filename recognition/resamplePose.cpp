#include "recognition/resamplePose.h"

#include <cmath>

#include "recognition/outside/model/regionPrediction.h"

bool predictRegionInPose(const Hypothesis &hypo, const ObjectPose &pose, const Occurrence &occ,
                         float regionFactor, int W, int H, InterestPoint &region) {
  if (pose.upright) return predictRegion(hypo, occ, regionFactor, W, H, region);
  const float fx = roundf(pose.a11 * occ.dx + pose.a12 * occ.dy + ((float)hypo.x + pose.shiftX));
  const float fy = roundf(pose.a21 * occ.dx + pose.a22 * occ.dy + ((float)hypo.y + pose.shiftY));
  return placeRegion(fx, fy, occ.ratio * pose.scale, regionFactor, W, H, region);
}

void predictRegionsInPose(const Hypothesis &hypo, const ObjectPose &pose,
                          const OccurrenceTable &occ, float regionFactor, int W, int H,
                          std::vector<InterestPoint> &regions, std::vector<int> &clusterIdx,
                          std::vector<int> &occIdx) {
  for (int k = 0; k < occ.numClusters(); k++)
    for (size_t o = 0; o < occ.clusters[(size_t)k].size(); o++) {
      InterestPoint p;
      if (!predictRegionInPose(hypo, pose, occ.clusters[(size_t)k][o], regionFactor, W, H, p))
        continue;
      regions.push_back(p);
      clusterIdx.push_back(k);
      occIdx.push_back((int)o);
    }
}
