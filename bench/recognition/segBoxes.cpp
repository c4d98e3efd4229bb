// seg-boxes: how well the top-down segmentations cover the suite's objects.
//   seg-boxes SUITEDIR DETDIR [OBJECT...]
// For every scene of SUITEDIR/truth.txt that holds one of the objects (all
// with a detector DETDIR/OBJECT.det when none are named) the object's
// detector runs on the scene (extraction, matching, voting, segmentation,
// as make-detector checks its own photo); of the hypotheses whose centre lies
// in the truth box the strongest stands for the object. Prints per scene the
// IoU of its segmentation's box (the 1% to 99% extent of the segmented
// pixels, as revovav's tight boxes) and of its own box with the truth box,
// then the medians over the scenes (a scene without such a hypothesis counts
// 0 for both) and over the scenes with one. With SEG_BOXES_DEBUG set in the
// environment each scene's line is preceded by the segmentation's and the
// truth box, the number of segmented pixels, the hypothesis' score and its
// box.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/make-detector/training.h"
#include "recognition/outside/model/greyPlane.h"

namespace {

struct Box {
  double x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // corners inclusive
};

double iou(const Box &a, const Box &b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1;
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
  if (w <= 0 || h <= 0) return 0;
  auto area = [](const Box &r) { return (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1); };
  return w * h / (area(a) + area(b) - w * h);
}

// The 1% and 99% points of the segmented mass along one axis.
void extent(const std::vector<double> &mass, double &lo, double &hi) {
  double total = 0;
  for (double m : mass) total += m;
  double run = 0;
  lo = 0;
  hi = (double)mass.size() - 1;
  bool seenLo = false;
  for (size_t i = 0; i < mass.size(); i++) {
    run += mass[i];
    if (!seenLo && run >= 0.01 * total) lo = (double)i, seenLo = true;
    if (run <= 0.99 * total) hi = (double)i + 1;
  }
  hi = std::min(hi, (double)mass.size() - 1);
}

Box segmentationBox(const Segmentation &s) {
  std::vector<double> cols((size_t)s.seg.width, 0.0), rows((size_t)s.seg.height, 0.0);
  for (int y = 0; y < s.seg.height; y++)
    for (int x = 0; x < s.seg.width; x++)
      if (s.seg.at(x, y) > 0) cols[(size_t)x] += 1, rows[(size_t)y] += 1;
  Box b;
  extent(cols, b.x0, b.x1);
  extent(rows, b.y0, b.y1);
  b.x0 += s.x0, b.x1 += s.x0, b.y0 += s.y0, b.y1 += s.y0;
  return b;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: seg-boxes SUITEDIR DETDIR [OBJECT...]" << std::endl;
    return 1;
  }
  const std::string suite = argv[1], dets = argv[2];
  std::vector<std::string> only(argv + 3, argv + argc);
  std::ifstream truth(suite + "/truth.txt");
  if (!truth) {
    std::cerr << "seg-boxes: cannot read '" << suite << "/truth.txt'" << std::endl;
    return 1;
  }
  std::map<std::string, DetectorModel> models;
  std::vector<double> segIoUs, boxIoUs;
  std::string line;
  while (std::getline(truth, line)) {
    std::istringstream in(line);
    std::string scene, object;
    Box t;
    if (line.empty() || line[0] == '#' || !(in >> scene >> object) || object == "-") continue;
    if (!only.empty() && std::find(only.begin(), only.end(), object) == only.end()) continue;
    in >> t.x0 >> t.y0 >> t.x1 >> t.y1;
    std::string error;
    if (!models.count(object)) {
      DetectorModel m;
      if (!m.load(dets + "/" + object + ".det", error)) {
        if (only.empty()) continue;  // no detector: not scored
        std::cerr << "seg-boxes: " << error << std::endl;
        return 1;
      }
      models[object] = m;
    }
    FloatPlane grey;
    if (!loadGreyPlane(suite + "/scenes/" + scene, grey, error)) {
      std::cerr << "seg-boxes: " << error << std::endl;
      return 1;
    }
    std::vector<Hypothesis> hypos;
    std::vector<Segmentation> segs;
    if (!detectInPlane(models[object], grey, hypos, segs, error)) {
      std::cerr << "seg-boxes: " << error << std::endl;
      return 1;
    }
    int best = -1;
    for (size_t i = 0; i < hypos.size(); i++) {
      const Hypothesis &h = hypos[i];
      if (h.x < t.x0 || h.x > t.x1 || h.y < t.y0 || h.y > t.y1) continue;
      if (best < 0 || h.dScore > hypos[(size_t)best].dScore) best = (int)i;
    }
    double segIoU = 0, boxIoU = 0;
    if (best >= 0) {
      const Hypothesis &h = hypos[(size_t)best];
      const Box sb = segmentationBox(segs[(size_t)best]);
      if (getenv("SEG_BOXES_DEBUG")) {
        long n = 0;
        const Segmentation &sg = segs[(size_t)best];
        for (float v : sg.seg.px) n += v > 0;
        std::printf("  seg box %.0f %.0f %.0f %.0f truth %.0f %.0f %.0f %.0f pixels %ld score %.1f "
                    "hypothesis box %d %d %d %d\n",
                    sb.x0, sb.y0, sb.x1, sb.y1, t.x0, t.y0, t.x1, t.y1, n, h.dScore, h.nBoxX1,
                    h.nBoxY1, h.nBoxX1 + h.nBoxWidth - 1, h.nBoxY1 + h.nBoxHeight - 1);
      }
      segIoU = iou(sb, t);
      boxIoU = iou({(double)h.nBoxX1, (double)h.nBoxY1, (double)h.nBoxX1 + h.nBoxWidth - 1,
                    (double)h.nBoxY1 + h.nBoxHeight - 1},
                   t);
    }
    segIoUs.push_back(segIoU);
    boxIoUs.push_back(boxIoU);
    std::printf("%-36s %-10s segmentation %.2f box %.2f\n", scene.c_str(), object.c_str(), segIoU,
                boxIoU);
  }
  std::vector<double> foundSeg, foundBox;
  for (size_t i = 0; i < segIoUs.size(); i++)
    if (boxIoUs[i] > 0) foundSeg.push_back(segIoUs[i]), foundBox.push_back(boxIoUs[i]);
  std::printf("median IoU over %zu scenes: segmentation %.2f box %.2f; over the %zu with a "
              "hypothesis: segmentation %.2f box %.2f\n",
              segIoUs.size(), median(segIoUs), median(boxIoUs), foundSeg.size(), median(foundSeg),
              median(foundBox));
  return 0;
}
