#ifndef DESCRIPTORS_PIPELINE_H
#define DESCRIPTORS_PIPELINE_H

#include <vector>

#include "features/corner.h"

class ImageContent;

// Descriptor routine on a normalised grey patch: gives the record its
// descriptor (allocVec, then the values). The result is not used.
typedef int (*PatchDescriptorRoutine)(ImageContent *patch, CornerDescriptor *record);

// Descriptor routine on gradient-magnitude and gradient-orientation patches.
// The patches are not rotated: the routine applies the record's angle itself.
typedef void (*GradientDescriptorRoutine)(ImageContent *magnitude, ImageContent *orientation,
                                          CornerDescriptor *record);

// Patch size of featcraft's descriptor loops.
const int kFeatcraftPatchSize = 31;

// Samplers of the pipeline. An affine sampler fills dst around (x, y) of
// src under [a11 a12; a21 a22]; a rotated one for scales sx, sy and an angle
// in degrees.
typedef void (*AffineSampler)(ImageContent *dst, ImageContent *src, float x, float y, float a11,
                              float a12, float a21, float a22);
typedef void (*RotatedSampler)(ImageContent *dst, ImageContent *src, float x, float y, float sx,
                               float sy, float angleDegrees);
// A new record of the tool's type carrying the source's fields.
typedef CornerDescriptor *(*RecordCopier)(const CornerDescriptor *source);

// What a tool chooses in the patch pipeline. For a region of scale s the
// window half width is trunc(windowPerScale * s), the ratio of window to
// patch pixels (ratioPerScale * s + 1) / patch side, and a window with a
// ratio above 1 is smoothed at sigma ratio / smoothingDivisor first.
// Orientation peaks must exceed peakFraction of the highest bin.
struct PatchSampling {
  double windowPerScale;
  float ratioPerScale;
  float smoothingDivisor;
  AffineSampler warp;
  RotatedSampler resample;
  double peakFraction;
  RecordCopier copyRecord;
};
// featcraft's choices: 4.242, 6, 1, ImageContent::interpolate, 0.95 and
// plain CornerDescriptor records.
extern const PatchSampling kFeatcraftSampling;

// featcraft's patch mask: the calling thread's patch_mask becomes a 31 x 31
// float image of zeros (the descriptor loops fill it with initPatchMask).
void createPatchMask2();

// Half width of the window that normalizeAffinePatch samples for a scale:
// (int)(4.242 * scale). -1 when the scale is negative, not finite or so large
// that the window would be absurd (see kMaxWindowHalfWidth).
int affineWindowHalfWidth(float scale, double windowPerScale = 4.242);
// Largest window half width the pipeline samples (a window of 4097 x 4097).
const int kMaxWindowHalfWidth = 2048;

// Warps the region (centre x, y; scale; angle in radians, outside (-pi, pi)
// meaning "no rotation"; shape matrix mi) into a (2h+1) x (2h+1) window,
// h = affineWindowHalfWidth(scale), and resamples the window into the patch
// so that the patch spans about 3 x scale on each side of the centre. The
// patch size is taken from the patch. ratio receives the window pixels per
// patch pixel. Returns the new window (the caller deletes it), or null,
// with the patch cleared and ratio 0, when the scale gives no sound window
// or the centre or shape is not finite.
ImageContent *normalizeAffinePatch(ImageContent *image, float x, float y, float scale, float angle,
                                   float mi11, float mi12, float mi21, float mi22, float &ratio,
                                   ImageContent *patch,
                                   const PatchSampling &sampling = kFeatcraftSampling);

// Dominant orientations of a gradient patch: the peaks of a 36-bin
// orientation histogram (weighted by magnitude and patch_mask) that reach
// peakFraction (featcraft: 95%) of the highest bin, appended in bin order
// as radians in about (-pi, pi]. Nothing happens when either image is
// missing.
void computeHistAngles(ImageContent *magnitude, ImageContent *orientation,
                       std::vector<float> &angles, double peakFraction = 0.95);

// Describes one region on its normalised patch: with an angle already set
// (inside (-pi, pi)) one record with that angle; otherwise one record per
// dominant orientation of the patch, each on the patch resampled from the
// window at that orientation. New records are copies of the record and are
// appended to out. A null window yields nothing.
void assignOrientations(ImageContent *window, ImageContent *patch, float ratio,
                        PatchDescriptorRoutine routine, CornerDescriptor *record,
                        FeatureList &out, const PatchSampling &sampling = kFeatcraftSampling);

// The same on gradient patches: one record per dominant orientation, always.
void assignOrientationsGrad(ImageContent *magnitude, ImageContent *orientation,
                            GradientDescriptorRoutine routine, CornerDescriptor *record,
                            FeatureList &out);

// True when the record describes a sound region: a centre within 1e7 of the
// origin (beyond, float positions no longer tell pixels apart), a finite
// positive scale with a sound window and an invertible finite shape matrix.
bool isDescribableRegion(const CornerDescriptor *record, double windowPerScale = 4.242);
// An invertible, finite shape matrix.
bool isSoundShape(float mi11, float mi12, float mi21, float mi22);

// One loaded region: normalise, orient, describe; appends to out. A region
// that is not describable is skipped with a warning on the error stream.
void computeDescriptor(ImageContent *image, ImageContent *patch, PatchDescriptorRoutine routine,
                       CornerDescriptor *record, FeatureList &out,
                       const PatchSampling &sampling = kFeatcraftSampling);

// Replaces the list by the described records (one or more per region, none
// for regions without orientation or not describable). The input records
// are dropped from the list, not deleted. patchSize is the side of the
// normalised patch (featcraft: 31; odd, at least 3, otherwise the list is
// left unchanged with a message); patch_mask is prepared for it.
void computeDescriptors(ImageContent *image, FeatureList &list, PatchDescriptorRoutine routine,
                        int patchSize = kFeatcraftPatchSize);

#endif
