#ifndef RECOGNITION_OUTSIDE_VOTINGSPACEVIEW_H
#define RECOGNITION_OUTSIDE_VOTINGSPACEVIEW_H

// The voting space of a detector as a picture of the test image: how much
// vote weight fell near each position (the strongest scale), with the
// hypotheses found in it marked.

#include <QColor>
#include <QImage>
#include <vector>

#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/vsm.h"

// The vote density at the test image's size: every pixel gets the summed
// vote weight of the position bins around it (maximum over the scales),
// interpolated bilinearly between the bin centres. Empty for an empty space.
OpGrayImage votingSpaceDensity(const VSM &vsm);

// The density in grey (square root of its share of the maximum, so that
// weak votes stay visible; black when no vote fell) with every hypothesis
// marked by its box and a cross at its centre in `col` (lines a pixel wide
// per 200 pixels of the image's larger side).
QImage votingSpaceImage(const OpGrayImage &density, const std::vector<Hypothesis> &hypos,
                        const QColor &col);

#endif
