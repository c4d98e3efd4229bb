#ifndef RECOGNITION_RESULTDISPLAY_H
#define RECOGNITION_RESULTDISPLAY_H

// Images and shapes behind the window's result display: the combined
// segmentation of all hypotheses, the colour cut-out of the object, the
// drawing shape of an interest region and the scale footprints of the cues.

#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

// Per pixel the largest value of the segmentations (at least 0), on a
// width x height image; segmentations of another size count where they
// cover the image. With origins, segmentation k lies with its top left at
// origins[k] (one without an origin at 0, 0).
OpGrayImage combineSegmentations(const std::vector<OpGrayImage> &segs, int width, int height,
                                 const std::vector<QPoint> &origins = {});

// The image with its top left at place's top left in a zero image of
// place's size, cut where it lies outside: a hypothesis' image of the size
// of its segmentation window as it lies in the test image.
OpGrayImage placedImage(const OpGrayImage &image, const QRect &place);

// The colour image where mask is 1 (opaque), transparent elsewhere.
QImage cutOut(const QImage &colour, const OpGrayImage &mask);

// How an interest region is drawn: always a cross; for a scale above 1 an
// ellipse with the scaled axes when the axes differ, else a circle of
// radius 3 x scale.
struct RegionShape {
  enum Kind { Cross, Circle, Ellipse } kind;
  float a = 0, b = 0;  // circle radius in a; ellipse axes a and b
  float angle = 0;     // ellipse angle as drawn (the point's angle negated)
};
RegionShape regionShape(const InterestPoint &p, float scaleFactor);

// Histograms (100 bins over 1..9) of the point scales of the cues; image k
// holds the points of cues 0..k together.
std::vector<QImage> scaleFootprints(const std::vector<std::vector<InterestPoint>> &points,
                                    unsigned numCues);

#endif
