#include "recognition/describingAhead.h"

#include <system_error>

#include "ImageContent/report.h"

DescribingAhead::DescribingAhead(const FloatPlane &grey, Work work)
    : grey_(grey), work_(std::move(work)) {
  try {
    worker_ = std::thread([this] {
      ReportSilence silence(true, true);  // the later calls print what there is to print
      for (const auto &w : work_) {
        try {
          kept_.push_back(describePointsAhead(grey_, w.first, w.second));
        } catch (...) {
          return;  // out of memory: the later calls describe what they need
        }
      }
    });
  } catch (const std::system_error &) {
    // no thread to spare: the later calls describe everything themselves
  }
}

DescribingAhead::~DescribingAhead() { wait(); }

void DescribingAhead::wait() {
  if (worker_.joinable()) worker_.join();
}
