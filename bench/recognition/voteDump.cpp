// vote-dump: why the votes of an object in a scene do or do not gather.
//   vote-dump SUITEDIR DETDIR SCENE...
// For each named scene of SUITEDIR/truth.txt that holds an object, the
// object's detector (DETDIR/OBJECT.det) runs on the scene with t_S 0 and
// prints: the cue's regions in the truth box and how many of them match the
// codebook; the votes of those matched regions and the share that lands
// near the truth (centre within a tenth of the object's larger side at the
// truth scale, scale within 30%); the offsets of their votes from the truth
// centre (in object units) and their scales (median and quartiles); the
// vote mass near the truth against t_S; and the hypotheses centred in the
// truth box with their scores and ranks. With -probe (below) it measures
// how well the codebook knows the object's own regions under a given view;
// with -pairs (the same view) and -regions (a suite's scenes, placed as
// SUITEDIR/placements.txt says) whether the photo's regions reappear in the
// view or scene and are described alike there (comparePairs).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "recognition/make-detector/training.h"
#include "recognition/make-detector/trainingViews.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/greyPlane.h"

namespace {

struct Truth {
  std::string scene, object;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, scale = 1;
};

// The object scenes of the suite's truth.txt (backgrounds left out).
std::vector<Truth> readTruths(const std::string &suite) {
  std::ifstream in(suite + "/truth.txt");
  std::vector<Truth> truths;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Truth t;
    if (!(s >> t.scene >> t.object) || t.object == "-") continue;
    s >> t.x0 >> t.y0 >> t.x1 >> t.y1 >> t.scale;
    truths.push_back(t);
  }
  return truths;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(size_t)std::min(v.size() - 1.0, std::floor(q * (double)v.size()))];
}

}  // namespace

// vote-dump -probe DET PHOTO MASK|- SCALE:TILT:AXIS:ROTATION BLUR [JPEG
// [CONTRAST [BACKGROUND]]]: the photo warped, blurred, given less contrast and
// saved as JPEG of that quality; the share of its regions on the object whose
// best similarity to the codebook reaches R. With a mask or a BACKGROUND the
// warped object stands in front of BACKGROUND, as in a scene: a grey level
// (default 128, as make-detector's views) or an image file, tiled. Left in
// front of the photo's own background, a masked object's outline regions
// would be measured against the photo's backdrop, which no scene shows.
bool comparePairs(const DetectorModel &m, const FloatPlane &photo, const FloatPlane &mask,
                  const FloatPlane &scene,
                  const std::function<void(double, double, double &, double &)> &map, int x0,
                  int y0, int x1, int y1, std::string &error);

// With -pairs in place of -probe: the photo's regions against the view's
// (comparePairs) instead of the codebook share.
int probe(int argc, char **argv) {
  const bool pairs = std::string(argv[1]) == "-pairs";
  if (argc < 7) return 1;
  std::string error;
  DetectorModel m;
  FloatPlane photo, mask;
  if (!m.load(argv[2], error) || !loadGreyPlane(argv[3], photo, error)) {
    std::cerr << error << std::endl;
    return 1;
  }
  if (std::string(argv[4]) == "-") mask = FloatPlane(photo.width, photo.height, 1.0f);
  else if (!loadGreyPlane(argv[4], mask, error)) return 1;
  for (float &v : mask.px) v = v > 0.5f ? 1.0f : 0.0f;
  SyntheticView view;
  std::sscanf(argv[5], "%f:%f:%f:%f", &view.scale, &view.tilt, &view.axisDegrees,
              &view.rotationDegrees);
  const float sigma = std::atof(argv[6]);
  const ViewMap map = viewMap(view);
  WarpedView v = warpView(photo, mask, photo.width / 2.0f, photo.height / 2.0f, map);
  if (std::string(argv[4]) != "-" || argc > 9) {
    FloatPlane backdrop(1, 1, 128.0f);
    if (argc > 9) {
      char *end = nullptr;
      const float level = std::strtof(argv[9], &end);
      if (end != argv[9] && *end == 0) {
        backdrop = FloatPlane(1, 1, level);
      } else if (!loadGreyPlane(argv[9], backdrop, error) || backdrop.empty()) {
        std::cerr << error << std::endl;
        return 1;
      }
    }
    // The view on a canvas larger by kMargin on every side: a view cut
    // tightly round the photo is what make-detector learns from, and its
    // regions along the cut would match the codebook as no scene lets them.
    const int kMargin = 64;
    FloatPlane image(v.image.width + 2 * kMargin, v.image.height + 2 * kMargin);
    FloatPlane mask(image.width, image.height);
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) {
        const float b = backdrop.at(x % backdrop.width, y % backdrop.height);
        const int vx = x - kMargin, vy = y - kMargin;
        if (vx < 0 || vy < 0 || vx >= v.image.width || vy >= v.image.height) {
          image.at(x, y) = b;
          continue;
        }
        // The warped mask is fractional along the outline: blended there,
        // as a scene pastes the object.
        const float a = std::min(1.0f, std::max(0.0f, v.mask.at(vx, vy)));
        image.at(x, y) = a * v.image.at(vx, vy) + (1 - a) * b;
        mask.at(x, y) = v.mask.at(vx, vy);
      }
    v.image = image;
    v.mask = mask;
    v.centreX += kMargin;
    v.centreY += kMargin;
  }
  if (sigma > 0.05f) {
    const int r = (int)std::ceil(3 * sigma);
    std::vector<float> k((size_t)(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; i++) sum += k[(size_t)(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (float &x : k) x /= sum;
    for (int pass = 0; pass < 2; pass++) {
      FloatPlane out(v.image.width, v.image.height);
      for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) {
          float s = 0;
          for (int i = -r; i <= r; i++) {
            const int X = pass ? x : std::min(out.width - 1, std::max(0, x + i));
            const int Y = pass ? std::min(out.height - 1, std::max(0, y + i)) : y;
            s += k[(size_t)(i + r)] * v.image.at(X, Y);
          }
          out.at(x, y) = s;
        }
      v.image = out;
    }
  }
  if (argc > 8) {
    // Contrast about the mean grey of the object.
    double sum = 0;
    long n = 0;
    for (size_t i = 0; i < v.image.px.size(); i++)
      if (v.mask.px[i] > 0.5f) sum += v.image.px[i], n++;
    const float mean = n ? (float)(sum / n) : 128.0f, k = std::atof(argv[8]);
    for (float &x : v.image.px) x = std::min(255.0f, std::max(0.0f, mean + k * (x - mean)));
  }
  if (argc > 7) {
    // Through a JPEG file of the given quality, as the scenes are saved.
    QImage q(v.image.width, v.image.height, QImage::Format_RGB32);
    for (int y = 0; y < q.height(); y++)
      for (int x = 0; x < q.width(); x++) {
        const int g = std::min(255, std::max(0, (int)std::lround(v.image.at(x, y))));
        q.setPixel(x, y, qRgb(g, g, g));
      }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    q.save(&buffer, "JPEG", std::atoi(argv[7]));
    q.loadFromData(bytes, "JPEG");
    for (int y = 0; y < q.height(); y++)
      for (int x = 0; x < q.width(); x++) v.image.at(x, y) = (float)qGray(q.pixel(x, y));
  }
  if (pairs) {
    FloatPlane photoMask = mask;
    for (float &x : photoMask.px) x *= 255.0f;
    int x0 = v.image.width, y0 = v.image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < v.image.height; y++)
      for (int x = 0; x < v.image.width; x++)
        if (v.mask.at(x, y) > 0.5f)
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    const float cx = photo.width / 2.0f, cy = photo.height / 2.0f;
    std::printf("%s blur %.1f: ", argv[5], sigma);
    if (!comparePairs(m, photo, photoMask, v.image, [&](double x, double y, double &u, double &w) {
          u = v.centreX + map.a11 * (x - cx) + map.a12 * (y - cy);
          w = v.centreY + map.a21 * (x - cx) + map.a22 * (y - cy);
        }, x0, y0, x1, y1, error)) {
      std::cerr << error << std::endl;
      return 1;
    }
    return 0;
  }
  const CueValues &c = m.settings.cues[0];
  CueExtraction ex;
  if (!extractCue(v.image, c, false, ex, error)) return 1;
  normalizeFeatureValues(ex.features);
  std::vector<double> best;
  size_t pass = 0;
  for (size_t i = 0; i < ex.points.size(); i++) {
    const InterestPoint &p = ex.points[i];
    if (!(v.mask.at(p.x, p.y) > 0.5f)) continue;
    float b = 0;
    for (const FeatureValues &centre : m.codebooks[0]->centres)
      b = std::max(b, featureSimilarity(ex.features[i], centre, c.feature,
                                        (float)ex.features[i].size() * c.ssdNormalizer));
    best.push_back(b);
    pass += b >= c.simThreshold;
  }
  std::printf("%s blur %.1f: %zu regions on the object, %zu match (%.0f%%); "
              "best q50/75/90 %.2f %.2f %.2f\n",
              argv[5], sigma, best.size(), pass,
              best.empty() ? 0.0 : 100.0 * pass / best.size(), quantile(best, 0.5),
              quantile(best, 0.75), quantile(best, 0.9));
  return 0;
}


// The cue's regions of the photo (as learnt at its own size; mask 0..255)
// mapped into the scene against the scene's own regions in the box (x0, y0)
// to (x1, y1): how many reappear (a scene region within a third of the
// mapped scale, at least 1.5 pixels, and a scale within 1.3), by mapped
// scale; of those that reappear, how alike the two descriptions are and
// whether each matches the codebook at R.
bool comparePairs(const DetectorModel &m, const FloatPlane &photo, const FloatPlane &mask,
                  const FloatPlane &scene,
                  const std::function<void(double, double, double &, double &)> &map, int x0,
                  int y0, int x1, int y1, std::string &error) {
  const CueValues &c = m.settings.cues[0];
  // The photo as it is learnt: the masked object on grey 128.
  FloatPlane learnt = photo;
  for (size_t i = 0; i < learnt.px.size(); i++) {
    const float a = std::min(1.0f, std::max(0.0f, mask.px[i] / 255.0f));
    learnt.px[i] = a * photo.px[i] + (1 - a) * 128.0f;
  }
  CueExtraction px, sx;
  if (!extractCue(learnt, c, false, px, error, kTrainingResponseFactor) ||
      !extractCue(scene, c, false, sx, error, 1.0f, true)) {
    return false;
  }
  normalizeFeatureValues(px.features);
  normalizeFeatureValues(sx.features);
  auto bestOf = [&](const FeatureValues &f) {
    float b = 0;
    for (const FeatureValues &centre : m.codebooks[0]->centres)
      b = std::max(b, featureSimilarity(f, centre, c.feature, (float)f.size() * c.ssdNormalizer));
    return b;
  };
  // Scene regions in the truth box.
  size_t sceneInBox = 0, sceneMatched = 0;
  for (size_t j = 0; j < sx.points.size(); j++) {
    const InterestPoint &q = sx.points[j];
    if (q.x < x0 || q.x > x1 || q.y < y0 || q.y > y1) continue;
    sceneInBox++;
    sceneMatched += bestOf(sx.features[j]) >= c.simThreshold;
  }
  std::printf("photo regions %zu, scene regions in the box %zu (%zu match the codebook)\n",
              px.points.size(), sceneInBox, sceneMatched);
  // Per mapped-scale bin: photo regions on the object, reappearing, their
  // descriptions alike (pair similarity >= R), the photo's matching the
  // codebook, the scene's matching it.
  const double bins[] = {0, 2, 3, 4.5, 7, 11, 1e9};
  const int nb = 6;
  std::vector<size_t> all(nb), seen(nb), alike(nb), photoMatch(nb), sceneMatch(nb), seenPhotoMatch(nb);
  std::vector<std::vector<double>> pairSim(nb), scaleRatio(nb);
  for (size_t i = 0; i < px.points.size(); i++) {
    const InterestPoint &p = px.points[i];
    if (!(mask.at(p.x, p.y) > 127.5f)) continue;
    double u, v, u1, v1, u2, v2;
    map(p.x, p.y, u, v);
    map(p.x + 1, p.y, u1, v1);
    map(p.x, p.y + 1, u2, v2);
    const double k = std::sqrt(std::fabs((u1 - u) * (v2 - v) - (u2 - u) * (v1 - v)));
    const double s = p.scale * k;
    if (u < x0 || u > x1 || v < y0 || v > y1) continue;
    int b = 0;
    while (b + 1 < nb && s >= bins[b + 1]) b++;
    all[(size_t)b]++;
    const bool pm = bestOf(px.features[i]) >= c.simThreshold;
    photoMatch[(size_t)b] += pm;
    const double reach = std::max(1.5, s / 3);
    float best = -1, bestScene = 0;
    double ratio = 0;
    for (size_t j = 0; j < sx.points.size(); j++) {
      const InterestPoint &q = sx.points[j];
      if (std::hypot(q.x - u, q.y - v) > reach) continue;
      const double r = q.scale / s;
      if (r > 1.3 || r < 1 / 1.3) continue;
      const float sim = featureSimilarity(px.features[i], sx.features[j], c.feature,
                                          (float)px.features[i].size() * c.ssdNormalizer);
      if (sim > best) best = sim, ratio = r, bestScene = bestOf(sx.features[j]);
    }
    if (best < 0) continue;
    seen[(size_t)b]++;
    seenPhotoMatch[(size_t)b] += pm;
    alike[(size_t)b] += best >= c.simThreshold;
    sceneMatch[(size_t)b] += bestScene >= c.simThreshold;
    pairSim[(size_t)b].push_back(best);
    scaleRatio[(size_t)b].push_back(ratio);
  }
  for (int b = 0; b < nb; b++) {
    if (!all[(size_t)b]) continue;
    std::printf("  mapped scale %4.1f-%4.1f: photo %4zu (match %3.0f%%), reappear %4zu (%3.0f%%; "
                "of them photo match %3.0f%%, pair alike %3.0f%%, scene match %3.0f%%; "
                "pair sim q25/50/75 %.2f %.2f %.2f; scale ratio q50 %.2f)\n",
                bins[b], std::min(bins[b + 1], 99.0), all[(size_t)b],
                100.0 * photoMatch[(size_t)b] / all[(size_t)b], seen[(size_t)b],
                100.0 * seen[(size_t)b] / all[(size_t)b],
                seen[(size_t)b] ? 100.0 * seenPhotoMatch[(size_t)b] / seen[(size_t)b] : 0.0,
                seen[(size_t)b] ? 100.0 * alike[(size_t)b] / seen[(size_t)b] : 0.0,
                seen[(size_t)b] ? 100.0 * sceneMatch[(size_t)b] / seen[(size_t)b] : 0.0,
                quantile(pairSim[(size_t)b], 0.25), quantile(pairSim[(size_t)b], 0.5),
                quantile(pairSim[(size_t)b], 0.75), quantile(scaleRatio[(size_t)b], 0.5));
  }
  return true;
}

// vote-dump -regions SUITEDIR DETDIR SCENE...: for each named object scene,
// the cue's regions of the object's photo (as learnt at its own size) mapped
// into the scene by the suite's placement (SUITEDIR/placements.txt) against
// the scene's own regions there: how many reappear (a scene region within a
// third of the mapped scale, at least 1.5 pixels, and a scale within 1.3),
// by mapped scale; of those that reappear, how alike the two descriptions
// are and whether each matches the codebook at R.
int regions(int argc, char **argv) {
  if (argc < 5) return 1;
  const std::string suite = argv[2], dets = argv[3];
  const std::vector<Truth> truths = readTruths(suite);
  std::ifstream placeIn(suite + "/placements.txt");
  std::string line;
  std::vector<std::pair<std::string, std::vector<double>>> places;
  while (std::getline(placeIn, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name;
    std::vector<double> v(12);
    s >> name;
    for (double &x : v) s >> x;
    places.push_back({name, v});
  }
  for (int a = 4; a < argc; a++) {
    const Truth *t = nullptr;
    for (const Truth &c : truths)
      if (c.scene == argv[a]) t = &c;
    const std::vector<double> *H = nullptr;
    for (const auto &p : places)
      if (p.first == argv[a]) H = &p.second;
    if (!t || !H) {
      std::cerr << argv[a] << ": no truth or placement" << std::endl;
      continue;
    }
    std::string error;
    DetectorModel m;
    FloatPlane photo, mask, scene;
    if (!m.load(dets + "/" + t->object + ".det", error) ||
        !loadGreyPlane(suite + "/objects/" + t->object + ".png", photo, error) ||
        !loadGreyPlane(suite + "/scenes/" + t->scene, scene, error)) {
      std::cerr << error << std::endl;
      return 1;
    }
    if (!loadGreyPlane(suite + "/objects/" + t->object + "-mask.png", mask, error))
      mask = FloatPlane(photo.width, photo.height, 255.0f);
    const std::vector<double> &h = *H;
    std::printf("%s %s scale %.3f contrast %.2f blur %.2f: ", t->scene.c_str(), t->object.c_str(),
                t->scale, h[10], h[11]);
    if (!comparePairs(m, photo, mask, scene, [&](double x, double y, double &u, double &v) {
          const double w = h[6] * x + h[7] * y + h[8];
          u = (h[0] * x + h[1] * y + h[2]) / w;
          v = (h[3] * x + h[4] * y + h[5]) / w;
        }, t->x0, t->y0, t->x1, t->y1, error)) {
      std::cerr << error << std::endl;
      return 1;
    }
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "-regions") return regions(argc, argv);
  if (argc > 1 && (std::string(argv[1]) == "-probe" || std::string(argv[1]) == "-pairs"))
    return probe(argc, argv);
  if (argc < 4) {
    std::cerr << "usage: vote-dump SUITEDIR DETDIR SCENE..." << std::endl;
    return 1;
  }
  const std::string suite = argv[1], dets = argv[2];
  const std::vector<Truth> truths = readTruths(suite);
  for (int a = 3; a < argc; a++) {
    for (const Truth &t : truths) {
      if (t.scene != argv[a]) continue;
      std::string error;
      DetectorModel m;
      if (!m.load(dets + "/" + t.object + ".det", error)) {
        std::cerr << error << std::endl;
        return 1;
      }
      FloatPlane grey;
      if (!loadGreyPlane(suite + "/scenes/" + t.scene, grey, error)) {
        std::cerr << error << std::endl;
        return 1;
      }
      const float tS = m.settings.reco.threshold;
      m.settings.reco.threshold = 0;
      std::vector<Hypothesis> hypos;
      std::vector<Segmentation> segs;
      if (!detectInPlane(m, grey, hypos, segs, error, false)) {
        std::cerr << error << std::endl;
        return 1;
      }
      const RecoValues &r = m.settings.reco;
      const double cx = (t.x0 + t.x1) / 2, cy = (t.y0 + t.y1) / 2;
      // The truth box's scale from its height is what the suite's scale
      // column gives for an upright object.
      const double side = std::max(r.objWidth, r.objHeight);
      std::printf("%s %s truth centre (%.0f, %.0f) scale %.3f; t_S %.1f, own score %.1f\n",
                  t.scene.c_str(), t.object.c_str(), cx, cy, t.scale, tS, r.ownScore);
      const std::vector<InterestPoint> &pts = m.points[0];
      const MatchList &ml = m.matches[0];
      size_t inBox = 0, matched = 0;
      std::vector<char> inside(pts.size(), 0);
      for (size_t i = 0; i < pts.size(); i++) {
        const InterestPoint &p = pts[i];
        if (p.x < t.x0 || p.x > t.x1 || p.y < t.y0 || p.y > t.y1) continue;
        inside[i] = 1;
        inBox++;
        if (i < ml.size() && !ml[i].empty()) matched++;
      }
      std::printf("  regions %zu, in the truth box %zu, matched %zu\n", pts.size(), inBox, matched);
      {
        // The best similarity of each region to the codebook, in the box
        // and outside.
        CueExtraction ex;
        const CueValues &c = m.settings.cues[0];
        if (extractCue(grey, c, false, ex, error)) {
          normalizeFeatureValues(ex.features);
          std::vector<double> in, out;
          for (size_t i = 0; i < ex.points.size(); i++) {
            float best = 0;
            for (const FeatureValues &centre : m.codebooks[0]->centres)
              best = std::max(best, featureSimilarity(ex.features[i], centre, c.feature,
                                                      (float)ex.features[i].size() * c.ssdNormalizer));
            const InterestPoint &p = ex.points[i];
            const bool inside = !(p.x < t.x0 || p.x > t.x1 || p.y < t.y0 || p.y > t.y1);
            (inside ? in : out).push_back(best);
          }
          std::printf("  best similarity in the box q50/75/90/max %.2f %.2f %.2f %.2f, outside %.2f %.2f %.2f %.2f (R %.2f)\n",
                      quantile(in, 0.5), quantile(in, 0.75), quantile(in, 0.9), quantile(in, 1),
                      quantile(out, 0.5), quantile(out, 0.75), quantile(out, 0.9), quantile(out, 0.99),
                      c.simThreshold);
        }
      }
      // Votes of the box's features.
      double wAll = 0, wNear = 0, wNearAll = 0;
      size_t nAll = 0, nNear = 0;
      std::vector<double> offX, offY, scales;
      std::vector<char> featureNear(pts.size(), 0);
      const double rxy = std::max(10.0, 0.1 * side * t.scale);
      for (size_t k = 0; k < m.ownVSM.voteCount(); k++) {
        const HoughVote v = m.ownVSM.vote(k);
        const bool near = std::fabs(v.x() - cx) <= rxy && std::fabs(v.y() - cy) <= rxy &&
                          std::fabs(v.scale() / t.scale - 1) <= 0.3;
        if (near) wNearAll += v.getWeight();
        const int f = v.getFeatureIdx();
        if (v.value() < 0 || f < 0 || f >= (int)pts.size() || !inside[(size_t)f]) continue;
        nAll++;
        wAll += v.getWeight();
        offX.push_back((v.x() - cx) / (side * t.scale));
        offY.push_back((v.y() - cy) / (side * t.scale));
        scales.push_back(v.scale() / t.scale);
        if (near) {
          nNear++;
          wNear += v.getWeight();
          featureNear[(size_t)f] = 1;
        }
      }
      size_t featuresNear = 0;
      for (char c : featureNear) featuresNear += c;
      std::printf("  votes of the box's regions %zu (weight %.1f); near the truth %zu (weight %.1f) "
                  "from %zu regions; all votes near the truth weigh %.1f\n",
                  nAll, wAll, nNear, wNear, featuresNear, wNearAll);
      std::printf("  offsets x q25/50/75 %.2f %.2f %.2f, y %.2f %.2f %.2f; scale ratio %.2f %.2f %.2f\n",
                  quantile(offX, 0.25), quantile(offX, 0.5), quantile(offX, 0.75),
                  quantile(offY, 0.25), quantile(offY, 0.5), quantile(offY, 0.75),
                  quantile(scales, 0.25), quantile(scales, 0.5), quantile(scales, 0.75));
      for (size_t i = 0; i < hypos.size(); i++) {
        const Hypothesis &h = hypos[i];
        const bool centred = h.x >= t.x0 && h.x <= t.x1 && h.y >= t.y0 && h.y <= t.y1;
        if (i < 3 || centred)
          std::printf("  %s hypothesis %zu of %zu: (%d, %d) scale %.2f score %.1f (%.2f t_S)\n",
                      centred ? "centred" : "other", i + 1, hypos.size(), h.x, h.y, h.dScale,
                      h.dScore, tS > 0 ? h.dScore / tS : 0.0);
      }
    }
  }
  return 0;
}
