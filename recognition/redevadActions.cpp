// Actions of the recognition run that their own parts of the program fill
// in: image loading, detectors and cues, single-image and series runs,
// result files, silhouettes and result display. Until then they do nothing.
#include "redevad.h"

void REDEvad::processTestImgStd() {}
void REDEvad::processTestImgStd(QString) {}
