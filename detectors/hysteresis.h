#ifndef DETECTORS_HYSTERESIS_H
#define DETECTORS_HYSTERESIS_H

// Edge hysteresis by raster passes over a label image, shared by the Canny
// detectors and the edge maps of the descriptors. The caller runs its own
// non-maximum suppression over rows 1..h-3 and columns 1..w-3 in raster
// order and hands every surviving pixel to add(); spread() then marks every
// weak pixel whose label touches a marked pixel. Labels are never merged, so
// a weak run joined to an edge only through a run of another label stays out.

#include <cstddef>
#include <vector>

class ImageContent;

class HysteresisMarks {
 public:
  // marks: float image that receives marker on edge pixels (existing values
  // equal to marker count as marked); magnitudes above high start an edge,
  // those above low continue one.
  HysteresisMarks(ImageContent *marks, float marker, float low, float high);

  // A pixel (row i, column j) that survived the suppression, of magnitude m:
  // marked when strong, or when weak next to an earlier marked neighbour
  // (row above or the pixel to its left); other weak pixels get the label
  // of their first labelled neighbour, or a new one.
  void add(int i, int j, float m);

  // Marks, bottom-up, every labelled pixel whose label touches a marked one.
  void spread();

 private:
  int &label(int i, int j) { return labels_[(size_t)i * (size_t)w_ + (size_t)j]; }

  float **marks_;
  int h_, w_;
  float marker_, low_, high_;
  std::vector<int> labels_;      // 0: no label; ints, as float labels collide beyond 2^24
  std::vector<int> touchesEdge_;  // per label; entry 0 is "no label"
};

#endif
