/*
 * Accumulates weights into equal-width bins, reads interpolated quantiles from them, and draws the
 * bins as a bar chart.
 */
#include "recognition/outside/model/histogram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

Histogram::Histogram(int bins, float lo, float hi)
    : m_bins(std::max(bins, 1), 0.0f), m_lo(lo), m_hi(hi) {}

void Histogram::incrementValue(float v, float weight) {
  if (!(v >= m_lo && v <= m_hi) || !(m_hi > m_lo))
    return;
  // Example: lo 0, hi 10 and 5 bins put 3.9 in bin 1; 10 gives index 5, which the min clamps to
  // bin 4.
  int i = static_cast<int>((v - m_lo) / (m_hi - m_lo) * numBins());
  m_bins[std::min(i, numBins() - 1)] += weight;
}

void Histogram::clear() { std::fill(m_bins.begin(), m_bins.end(), 0.0f); }

float Histogram::total() const {
  double s = 0;
  for (float b : m_bins)
    s += b;
  return static_cast<float>(s);
}

float Histogram::getQuantile(float fraction, bool fromLow) const {
  const double target = std::clamp(fraction, 0.0f, 1.0f) * static_cast<double>(total());
  const double binWidth = (static_cast<double>(m_hi) - m_lo) / numBins();
  double cumulative = 0;
  for (int k = 0; k < numBins(); ++k) {
    const int i = fromLow ? k : numBins() - 1 - k;
    const double w = m_bins[i];
    // Example: four unit bins over 0..4, fraction 0.5, fromLow: target 2 is reached in bin 1 with
    // cumulative 1, so the result is 1 + (2 - 1) / 1 = 2.
    if (w > 0 && cumulative + w >= target) {
      const double inside = (target - cumulative) / w * binWidth;
      return static_cast<float>(fromLow ? m_lo + i * binWidth + inside
                                        : m_lo + (i + 1) * binWidth - inside);
    }
    cumulative += w;
  }
  return fromLow ? m_lo : m_hi;
}

void VisualHistogram::drawHistogram(QImage &img, float maxValue) const {
  if (img.isNull())
    img = QImage(2 * numBins(), 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  float top = maxValue;
  // A negative maxValue scales the bars to the largest bin; when the top is not positive, the
  // image stays white.
  if (top < 0)
    top = *std::max_element(m_bins.begin(), m_bins.end());
  if (!(top > 0))
    return;
  QPainter p(&img);
  const double barWidth = static_cast<double>(img.width()) / numBins();
  for (int i = 0; i < numBins(); ++i) {
    const double h = std::min(1.0, m_bins[i] / static_cast<double>(top)) * img.height();
    p.fillRect(QRectF(i * barWidth, img.height() - h, barWidth, h), Qt::black);
  }
}
