#ifndef MAKE_DETECTOR_CUE_DEFAULTS_H
#define MAKE_DETECTOR_CUE_DEFAULTS_H

// The minimum savings make-detector writes, as a share of the object's own
// MDL score, for each extractor and feature type. Cues differ in how far
// hypotheses on clutter reach up the own score, so one share cannot serve
// them all; these were chosen on the recognition bench's scene suite
// (bench/recognition/calibrate.sh, docs/recognition-suite.md).
float defaultSavingsShare(int extractor, int feature);

#endif
