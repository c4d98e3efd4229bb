#ifndef VOZIROZOV_DETECTORDRIVERS_H
#define VOZIROZOV_DETECTORDRIVERS_H

// vozirozov's five detectors end to end: detection (scaleDetectors.h), then
// one of the two in-detector descriptor loops, which replaces the detected
// records in the list by described ones. runDetector is the command line's
// only way in.

#include <string>

#include "tools/vozirozov/voziRecord.h"

class ImageContent;

// Runs the driver of the detector code (commandLine.h) on the grey float
// image with step 1.2; any other code leaves the list as it is.
void runDetector(ImageContent *image, VoziList &list, int detector, int descriptor,
                 int affineFlag, int noangle, float threshold);

// Why the detector cannot describe with the descriptor (the loop on
// derivative images computes only -gloh, -sc and -sift, so -mom and -pca
// would leave every record without values); empty when it can.
std::string detectorDescriptorRefusal(int detector, int descriptor, int affineFlag);

// The drivers. The affine flag (0, or 16 after -haraff / -hesaff) bounds the
// shape adaptation's iterations when above 1 and sends every descriptor to
// the affine loop; the combined edge detector uses it only as its
// searches' type.
void multi_scale_har3(ImageContent *image, VoziList &list, float threshold, float step,
                      int descriptor, int affineFlag, int noangle);
void multi_scale_hes3(ImageContent *image, VoziList &list, float threshold, float step,
                      int descriptor, int affineFlag, int noangle);
void multi_scale_harhes2(ImageContent *image, VoziList &list, float threshold, float step,
                         int descriptor, int affineFlag, int noangle);
void multi_scale_edgelap2(ImageContent *image, VoziList &list, float threshold, float step,
                          int descriptor, int noangle);
void multi_scale_sedgelap(ImageContent *image, VoziList &list, float threshold, float step,
                          int descriptor, int affineFlag, int noangle);

#endif
