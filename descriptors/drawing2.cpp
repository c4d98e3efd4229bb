/*
 * Writes feature drawings to PNG files. Each function hands the image and list to a shared
 * renderer, writes the rendered image it gets back and frees it. displayCircle2 is the circle
 * callback for the affine drawing and uses the record's cornerScale as the radius.
 */
#include "descriptors/drawing2.h"


#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/drawing.h"

// featcraft draws with the shared renderers; it differs only in writing PNG
// files and in the radius of its circles.

void displayCircle2(ImageContent *image, const CornerDescriptor *record, float value) {
  // A null record still goes to displayCircleOfRadius, with radius 0.
  displayCircleOfRadius(image, record, record ? record->cornerScale : 0.0f, value);
}

void drawCorners2(ImageContent *image, FeatureList &list, const char *name, float value) {
  // Without a file name the renderer is never called, so a missing name and a failed render take
  // the same report path.
  ImageContent *drawn = name ? cornersImage(image, list, value) : nullptr;
  if (!drawn) {
    reportOut() << "drawCorners2: needs a grey float image and a file name" << std::endl;
    return;
  }
  drawn->writePNG(name);
  delete drawn;
}

void drawColorCorners2(ImageContent *image, FeatureList &list, const char *name, float value) {
  ImageContent *drawn = name ? colorCornersImage(image, list, value) : nullptr;
  if (!drawn) {
    reportOut() << "drawColorCorners2: needs a colour float image and a file name" << std::endl;
  } else {
    drawn->writePNG(name);
    delete drawn;
  }
  // The image is deleted on both paths, including when nothing was drawn, so the caller must not
  // touch it afterwards.
  delete image;  // the caller hands the image over
}

bool drawAffineCorners2(ImageContent *image, FeatureList list, const char *name, float) {
  ImageContent *colour = name ? affineCornersImage(image, list, displayCircle2) : nullptr;
  if (!colour) {
    reportOut() << "drawAffineCorners2: needs a grey float image and a file name" << std::endl;
    return false;
  }
  // Success means writePNG returned 0. The rendered image is freed either way.
  const bool written = colour->writePNG(name) == 0;
  delete colour;
  return written;
}
