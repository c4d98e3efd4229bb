#ifndef VOZIROZOV_DESCRIPTORCODES_H
#define VOZIROZOV_DESCRIPTORCODES_H

// Descriptor codes shared by the command line, the descriptor dispatch and
// the detector loops.
enum VoziDescriptor {
  kNoDescriptor = 0,
  kGlohCode = 1,
  kSteerableCode = 2,
  kShapeContextCode = 3,
  kCrossCorrelationCode = 4,
  kComplexFiltersCode = 5,
  kMomentsCode = 6,
  kDiffInvariantsCode = 7,
  kSpinCode = 8,
  kGradientPcaCode = 9,
  kSiftCode = 10
};

#endif
