#ifndef TESTS_RECOGNITION_SUITEFIXTURE_H
#define TESTS_RECOGNITION_SUITEFIXTURE_H

#include <string>

// The scene-suite slice of the circuit board and the building facade (two
// scenes each and two look-alikes each, no background alone) in dir/suite,
// with board.det and building.det learnt by make-detector with its
// defaults; made once per build tree, later calls copy the files. An empty
// dir only makes sure they are made. Empty on success, else what went wrong.
std::string makeSuiteFixture(const std::string &dir);

extern const std::string kSceneSuite, kMakeDetector, kPhotos;

#endif
