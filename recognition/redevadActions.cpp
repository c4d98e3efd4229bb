// Actions of the recognition run that their own parts of the program fill
// in: image loading, detectors and cues, single-image and series runs,
// result files, silhouettes and result display. Until then they do nothing.
#include "redevad.h"

void REDEvad::loadImage() {}
void REDEvad::addDetector() {}
void REDEvad::addDetector(QString, bool) {}
void REDEvad::detectorTableClicked(int, int, int, const QPoint &) {}
void REDEvad::cueTableClicked(int, int, int, const QPoint &) {}
void REDEvad::saveImages() {}
void REDEvad::saveSegmentationsMatlab() {}
void REDEvad::processTestImgStd() {}
void REDEvad::processTestImgStd(QString) {}
void REDEvad::performIDLTestSeries() {}
void REDEvad::performIDLTestSeries(QString, QString, QString, QString) {}
void REDEvad::performIDLTestSeries(ImgDescrList &, QString, QString, QString, QString) {}
void REDEvad::displayScaleFootprint() {}
void REDEvad::loadSilhouettes() {}
void REDEvad::showResultImg() {}
void REDEvad::showResultImg(int, int) { showResultImg(); }
