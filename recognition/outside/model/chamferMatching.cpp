#include "recognition/outside/model/chamferMatching.h"

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/canny.h"
#include "gauss_iir/recursive_gauss.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <limits>

void Candidate::print() const {
  reportOut() << "chamf=" << chamf << ", pos=(" << rect.left() << "," << rect.top()
              << "), templateId=" << templateId << std::endl;
}

void CombiCandidate::print() const {
  reportOut() << "chamf=" << chamf << ", bh=" << bh << ", comb=" << comb << ", pos=("
              << rect.left() << "," << rect.top() << "," << scale << "), templateId=" << templateId
              << std::endl;
}

bool compareCandidates::operator()(const CombiCandidate &a, const CombiCandidate &b) const {
  if (a.comb != b.comb) return a.comb > b.comb;
  if (a.chamf != b.chamf) return a.chamf < b.chamf;
  if (a.scale != b.scale) return a.scale < b.scale;
  if (a.rect != b.rect) {
    // Only the corner decides; rectangles differing in right or bottom alone
    // come out equal.
    if (a.rect.left() != b.rect.left()) return a.rect.left() < b.rect.left();
    return a.rect.top() < b.rect.top();
  }
  if (a.templateId != b.templateId) return a.templateId < b.templateId;
  return a.bh > b.bh;
}

namespace ChamferMatching {

EdgePtVec prepareTemplate(const OpGrayImage &templ) {
  EdgePtVec pts;
  for (int y = 0; y < templ.height(); y++)
    for (int x = 0; x < templ.width(); x++)
      if (templ(x, y) != 0.0f) pts.push_back(QPoint(x, y));
  return pts;
}

namespace {

// Share of the pixels whose gradient may exceed the reference magnitude of
// the hysteresis thresholds.
const double kStrongestShare = 0.05;

// Canny edges of img (1 on edges, 0 elsewhere) from Gaussian derivatives at
// scale 1, hysteresis relative to the (robust) largest gradient magnitude.
std::vector<unsigned char> cannyEdgeMap(const OpGrayImage &img, float low, float high) {
  const int w = img.width(), h = img.height();
  std::vector<unsigned char> edges((size_t)w * h, 0);
  if (w < 4 || h < 4) return edges;
  ImageContent in(h, w, "float", 0.0f), gx(h, w, "float", 0.0f), gy(h, w, "float", 0.0f),
      out(h, w, "float", 0.0f);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) in.fel[y][x] = img(x, y);
  dX(&in, &gx, 1.0f);
  dY(&in, &gy, 1.0f);
  std::vector<float> mags((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      mags[(size_t)y * w + x] =
          std::sqrt(gx.fel[y][x] * gx.fel[y][x] + gy.fel[y][x] * gy.fel[y][x]);
  const float largest = *std::max_element(mags.begin(), mags.end());
  // Magnitudes below 1 count as flat in the edge detector: no edges at all.
  if (!(largest >= 1.0f)) return edges;
  // The largest gradient, taken robustly: the magnitude that only a small
  // share of the pixels exceed, so that a few extreme pixels (a glint, the
  // black and white of an eye) don't raise the thresholds above every
  // outline of the object. A drawing on a flat ground, where almost no pixel
  // has a gradient, keeps the strongest one.
  const size_t k = (size_t)std::floor((1.0 - kStrongestShare) * (double)(mags.size() - 1));
  std::nth_element(mags.begin(), mags.begin() + (long)k, mags.end());
  const float maxMag = mags[k] >= 1.0f ? mags[k] : largest;
  cannyEdgesGrad(&gy, &gx, &out, low * maxMag, high * maxMag);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) edges[(size_t)y * w + x] = out.fel[y][x] > 0 ? 1 : 0;
  return edges;
}

} // namespace

OpGrayImage getDTImage(const OpGrayImage &img, float low, float high) {
  const int w = img.width(), h = img.height();
  const std::vector<unsigned char> edges = cannyEdgeMap(img, low, high);
  // 3-4 chamfer distances: 3 per straight step, 4 per diagonal one.
  const int far = std::numeric_limits<int>::max() / 2;
  std::vector<int> d((size_t)w * h, far);
  auto at = [&](int x, int y) -> int & { return d[(size_t)y * w + x]; };
  for (size_t i = 0; i < d.size(); i++)
    if (edges[i]) d[i] = 0;
  auto relax = [&](int x, int y, int nx, int ny, int cost) {
    if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
    at(x, y) = std::min(at(x, y), at(nx, ny) + cost);
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      relax(x, y, x - 1, y, 3);
      relax(x, y, x - 1, y - 1, 4);
      relax(x, y, x, y - 1, 3);
      relax(x, y, x + 1, y - 1, 4);
    }
  for (int y = h - 1; y >= 0; y--)
    for (int x = w - 1; x >= 0; x--) {
      relax(x, y, x + 1, y, 3);
      relax(x, y, x + 1, y + 1, 4);
      relax(x, y, x, y + 1, 3);
      relax(x, y, x - 1, y + 1, 4);
    }
  OpGrayImage dt(w, h, kMaxDist);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) dt(x, y) = std::min(kMaxDist, (float)at(x, y) / 3.0f);
  return dt;
}

void matchTemplateOnWindow(CandidateSet &candidates, const OpGrayImage &dt,
                           const OpGrayImage &mask, const EdgePtVec &points, int templateId,
                           int x0, int y0, int x1, int y1, float scale, int step,
                           int maxCandidates) {
  if (points.empty() || step < 1 || maxCandidates < 1 || !(scale > 0)) return;
  const int rw = (int)std::floor(mask.width() * scale + 0.5f);
  const int rh = (int)std::floor(mask.height() * scale + 0.5f);
  // The template points at this scale, once.
  std::vector<QPoint> scaled;
  scaled.reserve(points.size());
  for (const QPoint &p : points)
    scaled.push_back(QPoint((int)std::floor(p.x() * scale + 0.5f),
                            (int)std::floor(p.y() * scale + 0.5f)));

  std::vector<CombiCandidate> found;
  for (int y = y0; y <= y1; y += step)
    for (int x = x0; x <= x1; x += step) {
      double sum = 0.0;
      for (const QPoint &p : scaled) {
        const int px = x + p.x(), py = y + p.y();
        const bool inside = px >= 0 && py >= 0 && px < dt.width() && py < dt.height();
        sum += inside ? dt(px, py) : kMaxDist;
      }
      CombiCandidate c;
      c.templateId = templateId;
      c.rect = QRect(x, y, rw, rh);
      c.chamf = (float)(sum / (double)scaled.size());
      c.scale = scale;
      found.push_back(c);
    }
  const size_t keep = std::min(found.size(), (size_t)maxCandidates);
  std::stable_sort(found.begin(), found.end(), [](const CombiCandidate &a, const CombiCandidate &b) {
    return a.chamf < b.chamf;
  });
  for (size_t i = 0; i < keep; i++) candidates.insert(found[i]);
}

QImage drawDT(const OpGrayImage &dt) {
  QImage q(dt.width(), dt.height(), QImage::Format_RGB32);
  for (int y = 0; y < dt.height(); y++)
    for (int x = 0; x < dt.width(); x++) {
      const float v = std::min(std::max(dt(x, y), 0.0f), kMaxDist);
      const int g = (int)std::floor(v / kMaxDist * 255.0f + 0.5f);
      q.setPixel(x, y, qRgb(g, g, g));
    }
  return q;
}

QImage drawImageResult(const std::vector<CombiCandidate> &candidates,
                       const std::vector<EdgePtVec> &templates, int maxShown, OpGrayImage dt) {
  QImage q = drawDT(dt);
  const int n = std::min((int)candidates.size(), std::max(maxShown, 0));
  // The later candidates first, so that the best one ends on top.
  for (int i = n - 1; i >= 0; i--) {
    const CombiCandidate &c = candidates[(size_t)i];
    if (c.templateId < 0 || c.templateId >= (int)templates.size()) continue;
    const QRgb col = i == 0 ? qRgb(255, 255, 0) : qRgb(160, 0, 0);
    for (const QPoint &p : templates[(size_t)c.templateId]) {
      const int x = c.rect.left() + (int)std::floor(p.x() * c.scale + 0.5f);
      const int y = c.rect.top() + (int)std::floor(p.y() * c.scale + 0.5f);
      if (x >= 0 && y >= 0 && x < q.width() && y < q.height()) q.setPixel(x, y, col);
    }
  }
  return q;
}

} // namespace ChamferMatching
