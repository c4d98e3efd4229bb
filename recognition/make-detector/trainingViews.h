#ifndef MAKE_DETECTOR_TRAINING_VIEWS_H
#define MAKE_DETECTOR_TRAINING_VIEWS_H

// Synthetic views of the object photo for training: the photo shrunk and
// tilted (an affine warp standing in for a turned plane seen from aside),
// so that the codebook also holds the features the object shows small and
// at a slant, with their occurrences where the warped object has them.

#include <vector>

#include "recognition/outside/model/recoTypes.h"

// One view: the photo scaled by `scale`, shrunk by `tilt` (0 < tilt <= 1,
// the cosine of the slant) across the axis at `axisDegrees` from the image's
// x axis, then turned by `rotationDegrees`, then blurred by a Gaussian of
// `blur` view pixels (0: not blurred).
struct SyntheticView {
  float scale = 1.0f;
  float tilt = 1.0f;
  float axisDegrees = 0.0f;
  float rotationDegrees = 0.0f;
  float blur = 0.0f;
};

// The affine map of a view (photo to view, about the object centre) and the
// view's object scale, the square root of the map's determinant: the scale
// a hypothesis of the object seen so gets.
struct ViewMap {
  float a11 = 1, a12 = 0, a21 = 0, a22 = 1;
  float objectScale = 1;
};
ViewMap viewMap(const SyntheticView &view);

// A warped photo and mask with the object centre's place in them.
struct WarpedView {
  FloatPlane image, mask;
  float centreX = 0, centreY = 0;
};

// Warps the photo and its mask about the object centre (cx, cy) onto a
// canvas that holds the whole warped photo. Every view pixel averages the
// bilinear samples of its footprint in the photo (no detail aliases when
// the map shrinks); the photo's border is continued outside it, the mask is
// 0 there. A canvas over 8 times the warped photo's area (a very thin photo
// turned) gives an empty view.
WarpedView warpView(const FloatPlane &image, const FloatPlane &mask, float cx, float cy,
                    const ViewMap &map);

// make-detector's default synthetic views: the photo turned by 10 degrees
// either way, and at 1/sqrt(2) and 1/2 of its size. (Slanted views added
// nothing on the scene suite: the affine extractors adapt to the slant.)
std::vector<SyntheticView> defaultSyntheticViews();

// The photo at a slant of about 37 degrees (shrunk to 0.8) across four axes,
// at 1/sqrt(2) of its size: for extractors that do not adapt their regions'
// shape to the slant (the Laplace ones), whose descriptors of a slanted
// object differ from the upright photo's.
std::vector<SyntheticView> slantedSyntheticViews();

// The photo blurred as a scene's camera blurs it, at its size, at 1/sqrt(2)
// and at 1/2 of it: for extractors whose regions move with the blur (the
// Laplace ones: their scales follow the Laplacian's extrema, which a blur
// shifts), so that a blurred object's descriptors differ from the sharp
// photo's.
std::vector<SyntheticView> blurredSyntheticViews();

// Its shrunk views alone (1/sqrt(2) and 1/2 of the photo's size, blurred):
// for extractors whose small regions a blur merges or loses (MSER), so that
// a small blurred object's regions are known, while the photo blurred at its
// own size, whose coarse regions match clutter, is not learnt.
std::vector<SyntheticView> shrunkBlurredSyntheticViews();

// The plane smoothed by a Gaussian of `sigma` pixels, its border continued
// outward; the plane itself where sigma is 0 or less.
FloatPlane gaussianBlurred(const FloatPlane &plane, float sigma);

#endif
