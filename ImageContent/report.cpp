#include "ImageContent/report.h"

#include <iostream>

namespace {
std::ostream *currentOut = nullptr;
std::ostream *currentErr = nullptr;
} // namespace

std::ostream &reportOut() { return currentOut ? *currentOut : std::cout; }
std::ostream &reportErr() { return currentErr ? *currentErr : std::cerr; }

ReportCapture::ReportCapture(bool alsoErrors)
    : savedOut_(currentOut), savedErr_(currentErr), alsoErrors_(alsoErrors) {
  currentOut = &buffer_;
  if (alsoErrors_)
    currentErr = &buffer_;
}

ReportCapture::~ReportCapture() {
  currentOut = savedOut_;
  currentErr = savedErr_;
}

ReportSilence::ReportSilence(bool alsoErrors)
    : savedOut_(currentOut), savedErr_(currentErr) {
  currentOut = &nowhere_;
  if (alsoErrors)
    currentErr = &nowhere_;
}

ReportSilence::~ReportSilence() {
  currentOut = savedOut_;
  currentErr = savedErr_;
}
