#ifndef RECOGNITION_OUTSIDE_OBJECTPOSE_H
#define RECOGNITION_OUTSIDE_OBJECTPOSE_H

// The pose of an object around a hypothesis. Voting only finds an object's
// centre and scale: a turned or tilted object, or one whose centre the votes
// place a few pixels off, has its features away from where the upright pose
// predicts them. The pose is fitted to the test image's own matched
// features, whose occurrences tell where on the object each lies. The
// top-down resampling samples regions in it; the segmentation lays the
// object's figure in it.

#include <cstddef>
#include <vector>

#include "recognition/outside/model/recoTypes.h"

// The image position of an object offset (dx, dy) (occurrence units) is
// centre + shift + A * (dx, dy); region scales grow with `scale`, the square
// root of |det A|. The upright pose of a hypothesis is A = its scale times
// the identity, without shift.
struct ObjectPose {
  float a11 = 1, a12 = 0, a21 = 0, a22 = 1;
  float shiftX = 0, shiftY = 0;
  float scale = 1;
  bool upright = true;
  // A fitted pose: the number of distinct matched features (position and
  // scale) that agree with it, and with the upright pose at the same
  // distance.
  int agreeingFeatures = 0;
  int uprightFeatures = 0;
};

ObjectPose uprightPose(const Hypothesis &hypo);

// One matched test feature and one occurrence of its cluster: the feature
// lies at (px, py) with scale pscale; the occurrence puts it at (dx, dy)
// from the object centre with the scale ratio `ratio`.
struct PoseCorrespondence {
  float px, py, pscale;
  float dx, dy, ratio;
  float weight;
};

// The pose that most correspondences agree with: a search over in-plane
// rotation (up to 30 degrees), scale (0.8 to 1.25 of the hypothesis's) and
// centre (up to a fifth of the object's size), then an affine fit to the
// correspondences that agree, which also takes up tilt. The upright pose
// when too few agree or the fit is not a plausible view of the object.
ObjectPose fitObjectPose(const Hypothesis &hypo, int objWidth, int objHeight,
                         const std::vector<PoseCorrespondence> &pairs);

// The pairs of a hypothesis read in runs, always in the same order: in a
// busy image a hypothesis has tens of millions of them (every matched
// feature around it with every occurrence of its clusters), which the fit
// need not hold all at once.
class PosePairSource {
 public:
  virtual ~PosePairSource() = default;
  // Starts again from the first pair.
  virtual void rewind() = 0;
  // The next run of pairs and its length (0 at the end), valid until the
  // next call.
  virtual const PoseCorrespondence *next(size_t &count) = 0;
};

// The same fit, reading the pairs run by run (a few passes over them); the
// pose is the one the pairs' vector gives.
ObjectPose fitObjectPose(const Hypothesis &hypo, int objWidth, int objHeight,
                         PosePairSource &pairs);

#endif
