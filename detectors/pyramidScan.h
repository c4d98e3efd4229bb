#ifndef DETECTORS_PYRAMIDSCAN_H
#define DETECTORS_PYRAMIDSCAN_H

// The scan of the pyramid detectors (multiScale.h): 3x3 maxima of the level
// responses whose Laplacian has an extremum across the levels around them.
//
// The Laplacian of a level is read only at the candidates of a few levels
// next to it, so a scan takes its candidates level by level and the
// Laplacian samples one level at a time, in any order: neither the response
// images nor the Laplacians need to exist all at once.

#include <sys/types.h>

#include <deque>
#include <vector>

#include "features/corner.h"

class ImageContent;

// How far the extremum search looks from a candidate's level: `back` levels
// back and `ahead` levels ahead (the profile is read from level 0 up to
// level + ahead - 1; the peak test of a level reads two levels each side).
const unsigned kLaplacianBack = 1;
const unsigned kLaplacianAhead = 7;
// The Laplacian of level j is read by the candidates of levels j - 6 to
// j + 3: it can be sampled once the scan is three levels past it.
const size_t kLaplacianLag = kLaplacianBack + 2;

// Size of one Laplacian level; `present` false for a level without one.
struct LevelSize {
  uint width = 0, height = 0;
  bool present = false;
};

// The peak test of getLapMax on a Laplacian profile V (the samples of the
// levels where the point lies inside): the first index i from
// max(2, level - back) with i < end, i < V.size() - 2 that is a strict
// extremum of V[i-2 .. i+2] beyond +-10, with the interpolated scale; -1
// (scale untouched) when there is none. Reads V from index
// max(0, level - back - 2) on.
int laplacianPeak(const std::vector<float> &V, const std::vector<float> &factors, unsigned level,
                  unsigned back, long end, float &scale);

// True when input position (x, y) lies more than 5 pixels inside a level
// of the given size and sampling factor; (u, v) is then the level position.
inline bool insideLaplacianLevel(uint width, uint height, float factor, float x, float y,
                                 float &u, float &v) {
  u = x / factor;
  v = y / factor;
  return 5 < u && u < (float)width - 5 && 5 < v && v < (float)height - 5;
}

// One scan over the levels 2 .. N-2 (N = scanCount) with point type `type`
// (1: shapes from the second moments).
class PyramidScan {
 public:
  PyramidScan(const std::vector<LevelSize> &laplacians, const std::vector<float> &factors,
              size_t scanCount, float threshold, int type);

  // Whether level p is scanned.
  bool scans(size_t p) const { return p >= 2 && p + 2 <= scanCount_; }
  // Takes the candidates of level p from its response (the moments are read
  // for type 1 and may be null otherwise). Levels go in increasing order.
  void collect(size_t p, ImageContent *response, ImageContent *xx, ImageContent *xy,
               ImageContent *yy);
  // The same for the Harris response of level p, made a row at a time from
  // its smoothed second moments (harrisResponse), which give the shapes.
  void collectHarris(size_t p, ImageContent *xx, ImageContent *xy, ImageContent *yy);
  // Samples the Laplacian of level j for the candidates that read it. Every
  // present level must be sampled before finish, after the candidates of
  // level j + kLaplacianLag have been collected.
  void sample(size_t j, ImageContent *laplacian);
  // Decides every candidate in scan order, prints the count line
  // "cgood <a> cbad <r> all <a+r>", removes near-duplicates and appends the
  // records to the list.
  void finish(FeatureList &list);

 private:
  static const int kSamples = (int)(kLaplacianBack + 2 + kLaplacianAhead);
  struct Candidate {
    float x, y;         // input pixels
    float response;
    float a, b, c;      // second moments at the pixel (shaped only)
    int level;
    bool shaped;
    float samples[kSamples];  // Laplacian of levels firstSampled(level) on
  };
  // Takes the candidates of rows 5 .. h-6 of a w-column response whose rows
  // rows(r) gives (three consecutive rows at a time are read).
  template <class Rows>
  void collectRows(size_t p, int h, int w, Rows rows, ImageContent *xx, ImageContent *xy,
                   ImageContent *yy);
  static long firstSampled(long level) {
    const long first = level - (long)kLaplacianBack - 2;
    return first < 0 ? 0 : first;
  }
  std::vector<LevelSize> laplacians_;
  std::vector<float> factors_;
  size_t levelCount_, scanCount_;
  float threshold_;
  int type_;
  // In blocks: no copies of the whole list (and twice its memory) as it grows.
  std::deque<Candidate> candidates_;
  std::vector<size_t> levelStart_;  // first candidate of each collected level
};

#endif
