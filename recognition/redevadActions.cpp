// Actions of the recognition run that their own parts of the program fill
// in: image loading, detectors and cues, single-image and series runs,
// result files, silhouettes and result display. Until then they do nothing.
#include "redevad.h"

void REDEvad::drawHypothesis(const Hypothesis &, const QColor &, bool) {}
void REDEvad::refreshSrcImg() {}
void REDEvad::displayResultImg(const QImage &) {}
void REDEvad::displayResultImg(const QImage &, OpGrayImage) {}
void REDEvad::drawInterestPointsEllipse(float) {}
void REDEvad::displayPatchesForBrowsing(std::vector<OpGrayImage> &, int, int) {}
void REDEvad::processTestImgStd() {}
void REDEvad::processTestImgStd(QString) {}
void REDEvad::displayScaleFootprint() {}
void REDEvad::loadSilhouettes() {}
void REDEvad::showResultImg() {}
void REDEvad::showResultImg(int, int) { showResultImg(); }
