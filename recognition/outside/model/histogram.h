#ifndef RECOGNITION_OUTSIDE_HISTOGRAM_H
#define RECOGNITION_OUTSIDE_HISTOGRAM_H

// Weighted histogram of float values over equal bins from lo to hi.

#include <QImage>
#include <vector>

class Histogram {
public:
  // At least one bin; values outside lo..hi (and NaN) are not counted; hi
  // itself falls into the last bin.
  Histogram(int bins, float lo, float hi);

  void insertValue(float v) { incrementValue(v, 1.0f); }
  void incrementValue(float v, float weight);
  void clear();

  int numBins() const { return static_cast<int>(m_bins.size()); }
  float binValue(int i) const { return m_bins.at(i); }
  float total() const;

  // The value below which (fromLow) or above which (!fromLow) the given
  // fraction of the weight lies, interpolated linearly inside the bin where
  // the fraction is reached. An empty histogram gives lo (or hi).
  float getQuantile(float fraction, bool fromLow) const;

protected:
  std::vector<float> m_bins;
  float m_lo, m_hi;
};

class VisualHistogram : public Histogram {
public:
  using Histogram::Histogram;
  // Draws the bins as bars into img (a white 2 x bins by 100 image when img
  // is null). maxValue is the bar height that fills the image; below 0 the
  // largest bin is used.
  void drawHistogram(QImage &img, float maxValue = -1.0f) const;
};

#endif
