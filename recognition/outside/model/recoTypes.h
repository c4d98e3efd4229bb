#ifndef RECOGNITION_OUTSIDE_RECOTYPES_H
#define RECOGNITION_OUTSIDE_RECOTYPES_H

// Plain records that cross between revovav and the recognition stand-in:
// interest points, hypotheses, votes and a float image of the voting code.

#include <cstddef>
#include <vector>

// One interest region of a cue: centre, scale, a response value, the angle
// of the major axis (radians) and the two axis lengths of its ellipse.
struct _InterestPoint {
  int x = 0;
  int y = 0;
  float scale = 0;
  float value = 1.0f;
  float angle = 0;
  float l1 = 0;
  float l2 = 0;
};
typedef _InterestPoint InterestPoint;

// One detection: object centre, bounding box, vote and MDL scores, the
// detector that found it, its scale relative to the training object, and
// the distance and size from a ground plane (negative when unknown).
struct _Hypothesis {
  int x = 0;
  int y = 0;
  int nBoxX1 = 0;
  int nBoxY1 = 0;
  int nBoxWidth = 0;
  int nBoxHeight = 0;
  float dScore = 0;
  float dScoreMDL = 0;
  int nCategory = 0;
  float dScale = 1.0f;
  int nTemplateId = -1;
  bool bFlipped = false;
  int nTag = 0;
  float dDist = -1.0f;
  float dSize = -1.0f;
};
typedef _Hypothesis Hypothesis;

// Sets a hypothesis' scale and its box: the training object's size at that
// scale, centred on the hypothesis.
void setScaleAndBox(Hypothesis &h, float scale, int objWidth, int objHeight);

// Prints one hypothesis on one line (through reportOut()).
void printHypothesisMDL(Hypothesis hypo);

// One vote of a matched feature for an object centre and scale.
class HoughVote {
 public:
  HoughVote() = default;
  HoughVote(float x, float y, float scale, float weight, float value, int featureIdx,
            int clusterIdx, int occurrenceIdx, int tag, int cueIdx)
      : m_x(x), m_y(y), m_scale(scale), m_weight(weight), m_value(value),
        m_featureIdx(featureIdx), m_clusterIdx(clusterIdx), m_occurrenceIdx(occurrenceIdx),
        m_tag(tag), m_cueIdx(cueIdx) {}

  float x() const { return m_x; }
  float y() const { return m_y; }
  float scale() const { return m_scale; }
  float getWeight() const { return m_weight; }
  void setWeight(float w) { m_weight = w; }
  float value() const { return m_value; }
  int getFeatureIdx() const { return m_featureIdx; }
  int getClusterIdx() const { return m_clusterIdx; }
  int getOccurrenceIdx() const { return m_occurrenceIdx; }
  int getTag() const { return m_tag; }
  int getCueIdx() const { return m_cueIdx; }

 private:
  float m_x = 0, m_y = 0, m_scale = 0, m_weight = 0, m_value = 0;
  int m_featureIdx = 0, m_clusterIdx = 0, m_occurrenceIdx = 0, m_tag = 0, m_cueIdx = 0;
};

// A vote's place, scale and weight: what the search for hypotheses reads
// of every vote, kept apart from the rest of the vote.
struct VotePlace {
  float x, y, scale, weight;
};

// A float image addressed (x, y), row-major; the voting code's own plane.
struct FloatPlane {
  int width = 0;
  int height = 0;
  std::vector<float> px;

  FloatPlane() = default;
  FloatPlane(int w, int h, float fill = 0.0f)
      : width(w > 0 && h > 0 ? w : 0), height(w > 0 && h > 0 ? h : 0),
        px((std::size_t)width * (std::size_t)height, fill) {}
  float &at(int x, int y) { return px[(std::size_t)y * (std::size_t)width + (std::size_t)x]; }
  float at(int x, int y) const { return px[(std::size_t)y * (std::size_t)width + (std::size_t)x]; }
  bool empty() const { return px.empty(); }
};

#endif
