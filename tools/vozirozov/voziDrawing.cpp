/*
 * Draws vozirozov records onto an image. displayEllipse3 copies one record's position and shape
 * into a local CornerDescriptor with three times its scale and hands that to the shared ellipse
 * drawing. drawAffineCorners passes the list to affineCornersImage with circle and ellipse
 * callbacks and writes the result as PNG. drawAffineCornersFromFile loads the image first.
 */
#include "voziDrawing.h"

#include <memory>
#include <ostream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/drawing.h"

void displayEllipse3(ImageContent *image, const CornerDescriptor *record, float value) {
  if (!record) return;
  // The shared record drawing on a region three times as large.
  CornerDescriptor region;
  region.x = record->x;
  region.y = record->y;
  region.mi11 = record->mi11;
  region.mi12 = record->mi12;
  region.mi21 = record->mi21;
  region.mi22 = record->mi22;
  // Only the scale differs from the record, because the region is drawn at three times the
  // characteristic scale.
  region.cornerScale = 3.0f * record->cornerScale;
  displayEllipse(image, &region, value);
}

bool drawAffineCorners(ImageContent *image, const VoziList &list, const char *name, float) {
  // The list is rebuilt as a FeatureList because affineCornersImage takes the shared type.
  FeatureList records(list.begin(), list.end());
  std::unique_ptr<ImageContent> colour(
      affineCornersImage(image, records, displayCircle, displayEllipse3));
  // A null colour image, a null name or a nonzero writePNG result all end in the same message, and
  // unique_ptr frees the colour image on every path.
  if (!colour || !name || colour->writePNG(name) != 0) {
    reportErr() << "cannot draw the regions into " << (name ? name : "") << std::endl;
    return false;
  }
  return true;
}

bool drawAffineCornersFromFile(const char *imageName, const VoziList &list, const char *name,
                               float value) {
  std::unique_ptr<ImageContent> image(new ImageContent(imageName));
  // A size of 0 is taken as a failed read.
  if (image->size() == 0) {
    reportErr() << "cannot read the image " << (imageName ? imageName : "") << std::endl;
    return false;
  }
  image->toGRAY();
  image->char2float();
  return drawAffineCorners(image.get(), list, name, value);
}
