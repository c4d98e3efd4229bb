#ifndef RECOGNITION_OUTSIDE_CHAMFERMATCHING_H
#define RECOGNITION_OUTSIDE_CHAMFERMATCHING_H

// Chamfer matching of silhouette edge templates against the edges of an
// image window: distance images, template point sets, candidate matches and
// their display images.

#include "recognition/outside/model/opGrayImage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <set>
#include <string>
#include <vector>

typedef std::vector<QPoint> EdgePtVec;

// One match of a template: its rectangle in the distance image and its mean
// chamfer distance.
class Candidate {
public:
  Candidate() {}
  virtual ~Candidate() {}
  virtual void print() const;

  int nImgId = -1;  // not used by the program
  int templateId = -1;
  std::string sName;  // not used by the program
  QRect rect{QPoint(0, 0), QPoint(-1, -1)};
  float chamf = 9999.9f;
};

// A candidate with the template scale of its match and its rating.
class CombiCandidate : public Candidate {
public:
  CombiCandidate() {}
  void print() const override;

  float scale = 1.0f;
  float bh = 0.0f;    // normalised Bhattacharyya coefficient with the segmentation
  float comb = 0.0f;  // combined score
};

// Best first: higher comb, then lower chamf, then smaller scale, then
// (different rectangles) smaller left, then smaller top, then (equal
// rectangles) smaller template id, then higher bh. Rectangles that differ
// only in right or bottom count as equal.
struct compareCandidates {
  bool operator()(const CombiCandidate &a, const CombiCandidate &b) const;
};

typedef std::set<CombiCandidate, compareCandidates> CandidateSet;

namespace ChamferMatching {

// Truncation of the distance images (pixels).
const float kMaxDist = 50.0f;

// The positions of the template's non-zero pixels, row by row.
EdgePtVec prepareTemplate(const OpGrayImage &templ);

// Distance to the nearest Canny edge of img, with hysteresis thresholds at
// low and high times the largest gradient magnitude, where "largest" is the
// magnitude that 5% of the pixels reach (the strongest one when fewer have
// any gradient), so that a few extreme pixels don't hide the object's
// outlines; a 3-4 chamfer
// transform in pixel units, truncated at kMaxDist. An image without edges
// is kMaxDist everywhere.
OpGrayImage getDTImage(const OpGrayImage &img, float low, float high);

// Places the template scaled by scale with its top-left corner at every
// position (x0..x1, y0..y1, in steps of step) of the distance image, scores
// each by the mean distance under the template points (points off the image
// count kMaxDist) and inserts the maxCandidates best into candidates. The
// rectangle covers the scaled mask.
void matchTemplateOnWindow(CandidateSet &candidates, const OpGrayImage &dt,
                           const OpGrayImage &mask, const EdgePtVec &points, int templateId,
                           int x0, int y0, int x1, int y1, float scale, int step,
                           int maxCandidates);

// Display image of a distance image: near edges dark, far ones bright.
QImage drawDT(const OpGrayImage &dt);

// The distance image with the template points of the first maxShown
// candidates drawn over it (the first one last and in a brighter colour).
QImage drawImageResult(const std::vector<CombiCandidate> &candidates,
                       const std::vector<EdgePtVec> &templates, int maxShown, OpGrayImage dt);

} // namespace ChamferMatching

#endif
