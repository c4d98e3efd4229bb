#include "recognition/outside/model/recoTypes.h"

#include <iomanip>

#include "ImageContent/report.h"

void printHypothesisMDL(Hypothesis h) {
  std::ostream &out = reportOut();
  const std::ios::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out << std::fixed << std::setprecision(2) << "(" << h.x << "," << h.y << ") s=" << h.dScale
      << " box=(" << h.nBoxX1 << "," << h.nBoxY1 << "," << h.nBoxWidth << "x" << h.nBoxHeight
      << ") score=" << h.dScore << " mdl=" << h.dScoreMDL << " det=" << h.nCategory
      << (h.bFlipped ? " flipped" : "") << std::endl;
  out.flags(flags);
  out.precision(precision);
}
