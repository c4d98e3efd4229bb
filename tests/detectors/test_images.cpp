/*
 * Runs a callable under a ReportCapture and returns the printed text.
 */
#include "test_images.h"

#include "ImageContent/report.h"

namespace testimg {

std::string captureStdout(const std::function<void()> &f) {
  ReportCapture capture;
  f();
  return capture.text();
}

}  // namespace testimg
