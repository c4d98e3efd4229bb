#ifndef RECOGNITION_OUTSIDE_CUEEXTRACTION_H
#define RECOGNITION_OUTSIDE_CUEEXTRACTION_H

// Interest regions and their features for one cue, from the project's own
// scale-space detectors and descriptors. Grey images hold values 0..255.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/outside/model/recoSettings.h"
#include "recognition/outside/model/recoTypes.h"

typedef std::vector<float> FeatureValues;
struct MatchesAlong;

struct CueExtraction {
  std::vector<InterestPoint> points;
  std::vector<FeatureValues> features;  // features[i] describes points[i]
  std::vector<FloatPlane> patches;      // the normalised patch of every feature
};

// Side of the normalised patches (and of a "Patch" feature).
const int kCuePatchSize = 31;

// True when the stand-in can run this extractor / feature type.
bool extractorAvailable(int extractor);
bool featureAvailable(int feature);
// The number of values of a feature of this type (0 for a type the
// stand-in lacks): the dimension a cue's codebook must have.
int featureDimension(int feature);

// Detects the cue's regions in the image, keeps those whose scale lies in
// the cue's range and describes each. The detectors print nothing. Returns
// false with a message ("... not available") for a type the stand-in lacks.
// The affine extractors (HarAff, HesAff) keep regions whose response
// reaches featcraft's threshold times responseFactor / kFeatcraftResponseFactor:
// test images are searched at 1 (half of featcraft's threshold), so that an
// object seen at less contrast than in its photo (a response falls with the
// square of the contrast) still shows its regions. The training photo is
// searched at kTrainingResponseFactor, the same: learnt from the regions the
// scenes show, the object keeps more of them at small sizes and among
// look-alikes; the 6000-feature bound on training keeps its time.
// Hessian-Laplace with SIFT searches at that threshold too; the other Laplace
// extractors at featcraft's.
// With fineOctave, Hessian-affine (and Harris-affine, the Laplace
// extractors, SURF and the DoG extractors with SIFT) also searches an image
// of up to a megapixel enlarged twice for regions finer than its pyramid's
// finest scale: an object seen at half its photo's size or less shows its photo's
// detail there. Scenes are searched so; the photo is learnt and searched for
// its own scores without it (its own finest regions stand for the scenes'
// fine ones).
// With fineOctave uniform/SIFT also samples the image on a grid half as
// wide as the photo's.
// With records the region records behind the features are not freed before
// the return but handed there: whoever drops the last copy frees them (in
// its own thread), so that a caller can hand on the features first.
// With along the features are also matched to a codebook as they come, when
// its matcher gives one (codebook.h).
bool extractCue(const FloatPlane &grey, const CueValues &cue, bool withPatches,
                CueExtraction &out, std::string &error, float responseFactor = 1.0f,
                bool fineOctave = false, std::shared_ptr<void> *records = nullptr,
                MatchesAlong *along = nullptr);
const float kFeatcraftResponseFactor = 2.0f;
const float kTrainingResponseFactor = 1.0f;

// The same on the mirror image; the points' x (and angles) are mapped back
// into the image, the features are those of the mirror image.
bool extractCueMirrored(const FloatPlane &grey, const CueValues &cue, CueExtraction &out,
                        std::string &error, float responseFactor = 1.0f,
                        bool fineOctave = false, std::shared_ptr<void> *records = nullptr,
                        MatchesAlong *along = nullptr);

// Describes given regions (x, y, scale) as the cue's extractor describes the
// regions it finds itself (their shape adapted on the image for the affine
// extractors), with one feature per dominant orientation, at the region's
// centre and half its scale to the left, right, top and bottom. kept
// receives, for every feature, the index of its region, so that an index
// repeats for a region with several places or orientations; regions that
// cannot be described (outside the image, no orientation, no affine shape)
// are left out.
bool describePoints(const FloatPlane &grey, const CueValues &cue,
                    const std::vector<InterestPoint> &points, std::vector<int> &kept,
                    std::vector<FeatureValues> &features, std::string &error);

// The same regions described alike, without copying the features out:
// take(point, values, count) is called for each feature of each point, a
// point's features in describePoints' order from one thread, different
// points on different threads at once.
bool describePointsEach(const FloatPlane &grey, const CueValues &cue,
                        const std::vector<InterestPoint> &points,
                        const std::function<void(size_t, const float *, size_t)> &take,
                        std::string &error);

// describePoints keeps the descriptions of the image a thread described
// last (tens of megabytes), for its next call on that image: the calling
// thread lets go of them (they go once no other thread holds them).
void forgetDescribedImage();

// Makes what describing regions of the image with the cue needs (the copy
// of the image, the cue's sampler and its pyramid) before any region is
// described: describePoints on an equal plane then finds it made instead of
// making it while the other threads wait. The handle keeps it; nothing
// (null) for a cue or an image that cannot be described.
std::shared_ptr<void> prepareDescribing(const FloatPlane &grey, const CueValues &cue);

// The image mirrored left to right.
FloatPlane mirrorPlane(const FloatPlane &plane);

#endif
