#ifndef TESTS_DETECTORS_TEST_IMAGES_H
#define TESTS_DETECTORS_TEST_IMAGES_H

// The rendered images of tests/support and a capture of the report lines,
// shared by the DoG and edge tests.

#include <functional>
#include <string>

#include "tests/support/synthetic.h"

namespace testimg {

using synthetic::clear;  // deletes every record of a list
using synthetic::constant;
using synthetic::disc;
using synthetic::ellipticBlob;
using synthetic::gaussianBlob;
using synthetic::Image;

// Runs f with the report lines captured and returns what it printed.
std::string captureStdout(const std::function<void()> &f);

}  // namespace testimg

#endif
