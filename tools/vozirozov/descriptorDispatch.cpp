/*
 * Connects vozirozov's descriptor codes to the shared patch pipeline. voziSampling packs the
 * tool's sampling constants, clamped warps and record copier into a PatchSampling, and
 * patchRoutineFor maps a code to its patch routine. The wrappers call the shared normalisation,
 * orientation and descriptor functions with these. Records the pipeline creates are made by
 * copyVoziRecord, which is why appendAll may cast them back to VoziRecord. computeDescriptors2
 * replaces a list of detected records with their described copies.
 */
#include "descriptorDispatch.h"

#include <cmath>
#include <ostream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/crossCorrelation.h"
#include "descriptors/descriptors.h"
#include "features/patchMask.h"
#include "imageAdditions.h"
#include "logPolarHistogram.h"

namespace {

// Passed as the peak fraction to computeHistAngles, both directly here and through PatchSampling.
const double kPeakFraction = 0.8;
const float kSmoothingDivisor = 1.3f;

CornerDescriptor *copyVoziRecord(const CornerDescriptor *source) {
  VoziRecord *record = new VoziRecord();
  // Every record of this tool's pipeline is a VoziRecord.
  record->copy2(static_cast<const VoziRecord *>(source));
  return record;
}

void warpClamped(ImageContent *dst, ImageContent *src, float x, float y, float a11, float a12,
                 float a21, float a22) {
  interpolateClamped(dst, src, x, y, a11, a12, a21, a22);
}

void resampleClamped(ImageContent *dst, ImageContent *src, float x, float y, float sx, float sy,
                     float angleDegrees) {
  interpolateClamped(dst, src, x, y, sx, sy, angleDegrees);
}

// Only an angle strictly between -pi and pi counts as already assigned; any other value makes the
// orientations come from the gradient histogram.
bool isSetAngle(float angle) { return (double)angle > -M_PI && (double)angle < M_PI; }

// The records the shared pipeline appended are VoziRecords (copyVoziRecord).
void appendAll(const FeatureList &described, VoziList &out) {
  for (CornerDescriptor *r : described) out.push_back(static_cast<VoziRecord *>(r));
}

}  // namespace

// Replaces the global patch_mask with a zero-filled float image of the tool's patch size, deleting
// the previous one.
void createPatchMask3() {
  delete patch_mask;
  patch_mask = new ImageContent((uint)kVoziPatchSize, (uint)kVoziPatchSize, "float", 0.0f);
}

// The first two values scale with factor, so factor 2 gives 2.828 and 4; the rest are fixed.
PatchSampling voziSampling(float factor) {
  return PatchSampling{1.414 * factor, 2 * factor, kSmoothingDivisor, warpClamped,
                       resampleClamped, kPeakFraction, copyVoziRecord};
}

// An unknown code gives nullptr, and computeDescriptorByType then leaves the record unchanged.
PatchDescriptorRoutine patchRoutineFor(int code) {
  switch (code) {
    case kGlohCode: return computeGloh;
    case kSteerableCode: return computeSteerableFilters;
    case kShapeContextCode: return computeShapeContext2;
    case kCrossCorrelationCode: return computeCrossCorrelation;
    case kComplexFiltersCode: return computeComplexFilters;
    case kMomentsCode: return computeMoments;
    case kDiffInvariantsCode: return computeDiffInvariants;
    case kSpinCode: return computeSpin;
    case kGradientPcaCode: return computeGradientPca;
    case kSiftCode: return computeSift;
    default: return nullptr;
  }
}

void computeDescriptorByType(ImageContent *patch, CornerDescriptor *record, int code) {
  PatchDescriptorRoutine routine = patchRoutineFor(code);
  if (routine) routine(patch, record);
}

void computeDescriptorByTypeGrad(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                                 ImageContent *orientation, CornerDescriptor *record, int code) {
  // Only GLOH, shape context and SIFT have gradient-image forms; other codes leave the record as
  // it was.
  switch (code) {
    case kGlohCode: computeGlohGrad(magnitude, orientation, record); break;
    case kShapeContextCode: computeShapeContextGrad(dx, dy, magnitude, orientation, record); break;
    case kSiftCode: computeSiftGrad(magnitude, orientation, record); break;
    default: break;
  }
}

ImageContent *normalizeAffinePatch2(ImageContent *image, float x, float y, float scale,
                                    float angle, float mi11, float mi12, float mi21, float mi22,
                                    float &ratio, ImageContent *patch, float factor) {
  return normalizeAffinePatch(image, x, y, scale, angle, mi11, mi12, mi21, mi22, ratio, patch,
                              voziSampling(factor));
}

void computeHistAngles2(ImageContent *magnitude, ImageContent *orientation,
                        std::vector<float> &angles) {
  computeHistAngles(magnitude, orientation, angles, kPeakFraction);
}

void assignOrientations2(ImageContent *window, ImageContent *patch, float ratio, int code,
                         const VoziRecord *source, VoziList &out) {
  // The factor only shapes the window, which is made already.
  FeatureList described;
  assignOrientations(window, patch, ratio, patchRoutineFor(code),
                     const_cast<VoziRecord *>(source), described, voziSampling(1.0f));
  appendAll(described, out);
}

void assignOrientationsGrad2(ImageContent *dx, ImageContent *dy, int code,
                             const VoziRecord *source, VoziList &out) {
  // Nothing is appended when the source, either gradient image or its data is missing, or when the
  // magnitude and orientation images cannot be built.
  if (!dx || !dy || !source || !dx->fel || !dy->fel) return;
  ImageContent magnitude(dx->y(), dx->x()), orientation(dx->y(), dx->x());
  if (!GradOriImages_xy(dx, dy, &magnitude, &orientation)) return;
  std::vector<float> angles;
  // A set angle gives a single copy; otherwise there is one copy per histogram angle. The source
  // itself is never modified or added.
  if (isSetAngle(source->angle))
    angles.push_back(source->angle);
  else
    computeHistAngles2(&magnitude, &orientation, angles);
  for (float a : angles) {
    VoziRecord *record = new VoziRecord();
    record->copy2(source);
    record->angle = a;
    computeDescriptorByTypeGrad(dx, dy, &magnitude, &orientation, record, code);
    out.push_back(record);
  }
}

void computeDescriptors2(ImageContent *image, VoziList &list, int code, float factor) {
  initPatchMask(kVoziPatchSize);
  ImageContent patch((uint)kVoziPatchSize, (uint)kVoziPatchSize);
  const PatchSampling sampling = voziSampling(factor);
  const PatchDescriptorRoutine routine = patchRoutineFor(code);
  FeatureList described;
  // Null entries are skipped; progress is printed every 100 records, overwriting the same line
  // with a carriage return.
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i]) computeDescriptor(image, &patch, routine, list[i], described, sampling);
    if (i % 100 == 0)
      reportOut() << "\rdescriptor " << i << " of " << list.size() << "    " << std::flush;
  }
  // deleteCorners2 runs before appendAll, so it handles only the detected records and not the
  // described ones that then take their place.
  deleteCorners2(list);
  appendAll(described, list);
  reportOut() << list.size() << std::endl;
}
