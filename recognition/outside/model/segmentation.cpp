/*
 * Holds one hypothesis' figure and ground support and their thresholded segmentation over a window
 * of the test image, placed by x0 and y0. The combinations copy the first segmentation, fold every
 * later one's support into its window by sum or per-pixel maximum, drop what falls outside that
 * window, then recompute the segmentation.
 */
#include "recognition/outside/model/segmentation.h"

#include <algorithm>
#include <utility>

#include "recognition/outside/model/planeConversion.h"

Segmentation::Segmentation(int winX0, int winY0, int winWidth, int winHeight, int imgWidth,
                           int imgHeight)
    : x0(winX0), y0(winY0), fullWidth(imgWidth), fullHeight(imgHeight),
      pfig(winWidth, winHeight), pgnd(winWidth, winHeight), seg(winWidth, winHeight) {}

FloatPlane Segmentation::getFullImg(const FloatPlane &windowPlane) const {
  FloatPlane full(fullWidth, fullHeight);
  for (int y = 0; y < windowPlane.height; y++)
    for (int x = 0; x < windowPlane.width; x++) {
      // Pixels landing outside the test image, as from a window over its border, are left out.
      const int fx = x0 + x, fy = y0 + y;
      if (fx >= 0 && fy >= 0 && fx < full.width && fy < full.height)
        full.at(fx, fy) = windowPlane.at(x, y);
    }
  return full;
}

OpGrayImage Segmentation::getPFigImg() const { return toGrayImage(pfig); }
OpGrayImage Segmentation::getPGndImg() const { return toGrayImage(pgnd); }
OpGrayImage Segmentation::getSegImg() const { return toGrayImage(seg); }
OpGrayImage Segmentation::getFullImg(const OpGrayImage &windowImg) const {
  return toGrayImage(getFullImg(toPlane(windowImg)));
}

float Segmentation::getSumPFig() const {
  double sum = 0;
  for (size_t i = 0; i < seg.px.size(); i++)
    if (seg.px[i] > 0) sum += pfig.px[i];
  return (float)sum;
}

float Segmentation::getSumSegArea() const {
  long n = 0;
  for (float v : seg.px)
    if (v > 0) n++;
  return (float)n;
}

void Segmentation::updateSegmentation() {
  // The comparison is strict: equal supports, such as 0 and 0 where no vote reached, stay ground.
  for (size_t i = 0; i < seg.px.size(); i++) seg.px[i] = pfig.px[i] > pgnd.px[i] ? 255.0f : 0.0f;
}

namespace {

enum class Combine { Add, Max };

// Folds the support planes of segs[1..] into out, which holds segs[0] (its
// window is the result's).
Segmentation foldInto(Segmentation out, const std::vector<Segmentation> &segs, Combine how) {
  for (size_t s = 1; s < segs.size(); s++) {
    const Segmentation &o = segs[s];
    for (int y = 0; y < o.pfig.height; y++)
      for (int x = 0; x < o.pfig.width; x++) {
        // With out.x0 = 10 and o.x0 = 14, o's column 0 becomes out's column 4.
        const int wx = o.x0 + x - out.x0, wy = o.y0 + y - out.y0;
        if (wx < 0 || wy < 0 || wx >= out.pfig.width || wy >= out.pfig.height) continue;
        float &f = out.pfig.at(wx, wy);
        float &g = out.pgnd.at(wx, wy);
        if (how == Combine::Add) {
          f += o.pfig.at(x, y);
          g += o.pgnd.at(x, y);
        } else {
          // Figure and ground are maximised separately, so a pixel's two values may come from
          // different segmentations.
          f = std::max(f, o.pfig.at(x, y));
          g = std::max(g, o.pgnd.at(x, y));
        }
      }
  }
  // The seg plane copied from segs[0] no longer matches the folded support.
  out.updateSegmentation();
  return out;
}

Segmentation combine(const std::vector<Segmentation> &segs, Combine how) {
  // No input gives a default-constructed segmentation.
  if (segs.empty()) return Segmentation();
  return foldInto(segs[0], segs, how);
}

}  // namespace

Segmentation add(const std::vector<Segmentation> &segs) { return combine(segs, Combine::Add); }

Segmentation add(std::vector<Segmentation> &&segs) {
  if (segs.empty()) return Segmentation();
  Segmentation first = std::move(segs[0]);  // foldInto reads segs[1..] only
  return foldInto(std::move(first), segs, Combine::Add);
}

Segmentation avg(const std::vector<Segmentation> &segs) {
  Segmentation out = combine(segs, Combine::Add);
  // The divisor counts all segmentations, so a pixel that only the first of three covers keeps a
  // third of its support.
  if (segs.size() > 1) {
    const float n = (float)segs.size();
    for (float &v : out.pfig.px) v /= n;
    for (float &v : out.pgnd.px) v /= n;
  }
  return out;
}

Segmentation max(const std::vector<Segmentation> &segs) { return combine(segs, Combine::Max); }
