/*
 * Sets a hypothesis' box from its scale, and prints a hypothesis through the report stream.
 */
#include "recognition/outside/model/recoTypes.h"

#include <cmath>
#include <iomanip>

#include "ImageContent/report.h"

void setScaleAndBox(Hypothesis &h, float scale, int objWidth, int objHeight) {
  h.dScale = scale;
  h.nBoxWidth = (int)std::floor(objWidth * scale + 0.5f);
  h.nBoxHeight = (int)std::floor(objHeight * scale + 0.5f);
  // The box starts half its width left of the centre, using integer division. For example, 64 at
  // scale 0.75 gives width 48, and x = 100 then gives nBoxX1 = 76.
  h.nBoxX1 = h.x - h.nBoxWidth / 2;
  h.nBoxY1 = h.y - h.nBoxHeight / 2;
}

void printHypothesisMDL(Hypothesis h) {
  std::ostream &out = reportOut();
  const std::ios::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out << std::fixed << std::setprecision(2) << "(" << h.x << "," << h.y << ") s=" << h.dScale
      << " box=(" << h.nBoxX1 << "," << h.nBoxY1 << "," << h.nBoxWidth << "x" << h.nBoxHeight
      << ") score=" << h.dScore << " mdl=" << h.dScoreMDL << " det=" << h.nCategory
      << (h.bFlipped ? " flipped" : "") << std::endl;
  // Restores the stream's format so that later report output is not left fixed at two decimals.
  out.flags(flags);
  out.precision(precision);
}
