// The recognition run inside the window object, on the fish scene: result
// image sizes, resampling with its own MDL threshold and messages, the cue
// combination error, verification with an unknown method, and the
// diagnostics countPatches and computeTightBBox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <QDir>
#include <QImage>
#include <QRect>
#include <QPushButton>

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "fishFixture.h"
#include "recognition/redevad.h"
#include "recognition/resultDisplay.h"
#include "tests/support/scratch.h"

namespace {

struct FishWindow {
  std::string dir;
  REDEvad w;
  explicit FishWindow(const std::vector<std::string> &training = {}) {
    w.setShowGUI(false);
    dir = scratchDir();
    const std::string error = makeFishFixture(dir, "two", training);
    EXPECT_EQ(error, "");
    ReportSilence quiet(true);
    w.addDetector(QString::fromStdString(dir + "/fish.det"), false);
  }
  QString scene() const { return QString::fromStdString(dir + "/scene.png"); }

  struct Result {
    std::vector<Hypothesis> single, tight;
    std::vector<OpGrayImage> seg, pfig, pgnd;
    std::string out, err;
  };
  Result run() {
    Result r;
    ReportCapture capture(true);
    w.processTestImg(scene(), 0, r.single, r.tight, r.seg, r.pfig, r.pgnd, true);
    r.out = capture.text();
    return r;
  }
};

// Whether a line of the text starts with `start` and holds `middle` and then
// ends with `end`.
bool hasLine(const std::string &text, const std::string &start, const std::string &middle,
             const std::string &end) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, start.size(), start) != 0 || line.size() < end.size() ||
        line.compare(line.size() - end.size(), end.size(), end) != 0)
      continue;
    if (line.find(middle, start.size()) != std::string::npos) return true;
  }
  return false;
}

// The part of the fish scene that holds both fish: the result images and
// the overlap of two hypotheses as on the whole scene, at two thirds of the
// work of each of the runs below.
const QRect kBothFish(64, 50, 520, 370);

bool fullSize(const OpGrayImage &img) {
  return img.width() == kBothFish.width() && img.height() == kBothFish.height();
}

TEST(WindowRun, ResultImagesWindowOrFullSize) {
  FishWindow f;
  ASSERT_TRUE(QImage(f.scene()).copy(kBothFish).save(f.scene()));
  f.w.m_bDisplaySegment = f.w.m_bDisplaySupport = f.w.m_bWriteSegs = false;
  f.w.m_veriParams.params()->m_bDoVerif = false;
  FishWindow::Result r = f.run();
  ASSERT_EQ(r.single.size(), 2u) << r.out;
  ASSERT_EQ(r.seg.size(), 2u);
  ASSERT_EQ(r.pfig.size(), 2u);
  ASSERT_EQ(r.pgnd.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_FALSE(fullSize(r.seg[i]));
    EXPECT_FALSE(fullSize(r.pfig[i]));
    EXPECT_EQ(r.seg[i].width(), r.pgnd[i].width());
    // The boxes are those of the detector's object size at the scale.
    const Hypothesis &h = r.single[i];
    EXPECT_EQ(h.nBoxWidth, (int)std::floor(160 * h.dScale + 0.5));
    EXPECT_EQ(h.nBoxX1, h.x - h.nBoxWidth / 2);
    EXPECT_EQ(r.tight[i].x, h.x);
    EXPECT_EQ(r.tight[i].nBoxWidth, h.nBoxWidth);
  }
  EXPECT_EQ(r.tight.size(), r.single.size());

  // Images only shown stay at their window's size; the display places
  // them into the test image (placedImage), which gives the full-size ones.
  auto placed = [&](const OpGrayImage &img, size_t i) {
    return placedImage(img, f.w.run().m_vResultPlaces.at(i));
  };
  f.w.m_bDisplaySegment = true;
  r = f.run();
  ASSERT_EQ(r.seg.size(), 2u);
  EXPECT_FALSE(fullSize(r.seg[0]));
  EXPECT_TRUE(f.w.run().m_bSegsPlaced && !f.w.run().m_bSupportPlaced);
  EXPECT_TRUE(fullSize(placed(r.seg[0], 0)));
  EXPECT_FALSE(fullSize(r.pfig[0]));
  f.w.m_bDisplaySegment = false;
  f.w.m_bDisplaySupport = true;
  r = f.run();
  ASSERT_EQ(r.seg.size(), 2u);
  EXPECT_FALSE(fullSize(r.seg[0]));
  EXPECT_FALSE(fullSize(r.pfig[0]) || fullSize(r.pgnd[0]));
  EXPECT_TRUE(!f.w.run().m_bSegsPlaced && f.w.run().m_bSupportPlaced);
  EXPECT_TRUE(fullSize(placed(r.pfig[0], 0)) && fullSize(placed(r.pgnd[1], 1)));
  f.w.m_bDisplaySupport = false;
  f.w.m_bWriteSegs = true;
  r = f.run();
  ASSERT_EQ(r.seg.size(), 2u);
  EXPECT_TRUE(fullSize(r.seg[0]) && fullSize(r.pfig[0]));
  EXPECT_FALSE(f.w.run().m_bSegsPlaced || f.w.run().m_bSupportPlaced);

  // Overlap rejection: an overlap of at least the maximum rejects the later
  // hypothesis, so at 0 even boxes apart go; just above 0 both stay.
  f.w.m_bRejectOverlap = true;
  f.w.m_fMaxOverlap = 0.0f;
  r = f.run();
  EXPECT_EQ(r.single.size(), 1u);
  f.w.m_fMaxOverlap = 0.01f;
  r = f.run();
  EXPECT_EQ(r.single.size(), 2u);
}

// A hypothesis at (x, y) and scale s of detector 0, resampled.
Hypothesis resampled(FishWindow &f, int x, int y, float s) {
  Hypothesis h;
  h.x = x;
  h.y = y;
  h.dScale = s;
  h.nCategory = 0;
  Segmentation seg;
  ReportSilence quiet(true);
  f.w.resampleHypothesis(h, seg);
  return h;
}

// A place and scale in the fish scene.
struct Probe {
  int x, y;
  float s;
};

// The run in the window with resampling on the fish scene, or on its part
// `crop` when not empty, where `fish` are the fish (scene coordinates, as
// every probe): they keep their place and pass the selection of resampled
// hypotheses. Hypotheses placed by hand: `onFish`, a few pixels off the
// first fish, matches; the `off` ones on clutter do not, and the second
// fish at `smallScale` gets far less than at its own size.
void resampledTrueAndFalse(const QRect &crop, const std::vector<Probe> &fish, const Probe &onFish,
                           const std::vector<Probe> &off, float smallScale) {
  // make-detector's defaults: the fixed threshold of resampled hypotheses is
  // a small share of the fish's own resampled score.
  FishWindow f;
  const int dx = crop.x(), dy = crop.y();
  if (!crop.isNull()) {
    ASSERT_TRUE(QImage(f.scene()).copy(crop).save(f.scene()));
  }
  f.w.m_bDoMDL = true;
  f.w.m_bShowTimings = true;
  f.w.getRecoParams(0).params()->m_bResample = true;
  EXPECT_FLOAT_EQ(f.w.m_fMinPFigResampled, 45000.0f);
  FishWindow::Result r = f.run();
  ASSERT_EQ(r.single.size(), fish.size()) << r.out;
  for (const Hypothesis &h : r.single) {
    EXPECT_GE(h.dScoreMDL, 45000.0f);
    EXPECT_TRUE(std::any_of(fish.begin(), fish.end(), [&](const Probe &p) {
      return std::abs(h.x + dx - p.x) <= 5 && std::abs(h.y + dy - p.y) <= 5;
    })) << h.x + dx << "," << h.y + dy;
  }
  EXPECT_TRUE(hasLine(r.out, "      Resampling ", " regions... sampled ", " features.")) << r.out;
  EXPECT_TRUE(hasLine(r.out, "      Matching to the codebook...  found ", "", " matches."));
  EXPECT_NE(r.out.find("\n  Resampling        : "), std::string::npos);

  const Hypothesis on = resampled(f, onFish.x - dx, onFish.y - dy, onFish.s);
  EXPECT_GE(on.dScoreMDL, 45000.0f);
  EXPECT_LE(std::abs(on.x + dx - fish[0].x) + std::abs(on.y + dy - fish[0].y), 6)
      << on.x + dx << "," << on.y + dy;
  for (const Probe &p : off) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const Hypothesis h = resampled(f, p.x - dx, p.y - dy, p.s);
    EXPECT_LT(h.dScoreMDL, 45000.0f / 3);
    EXPECT_LT(h.dScore, on.dScore / 3);
  }
  const Probe &second = fish.back();
  EXPECT_LT(resampled(f, second.x - dx, second.y - dy, smallScale).dScore,
            resampled(f, second.x - dx, second.y - dy, second.s).dScore / 3);

  // An unknown cue combination is reported; the hypothesis is scored on an
  // empty segmentation.
  f.w.m_vDetectors[0]->m_nCombinationMethod = 3;
  {
    ReportCapture capture(true);
    Hypothesis h;
    h.x = fish[0].x - dx;
    h.y = fish[0].y - dy;
    h.dScale = fish[0].s;
    h.nCategory = 0;
    const QImage scene(f.scene());
    Segmentation seg(1, 2, 3, 4, scene.width(), scene.height());
    f.w.resampleHypothesis(h, seg);
    EXPECT_NE(capture.text().find(
                  "Error in REDEvad::processTestImgBothDir(): Invalid cue combination method (3)!"),
              std::string::npos)
        << capture.text();
    EXPECT_TRUE(seg.pfig.empty());
    EXPECT_FLOAT_EQ(h.dScoreMDL, 0.0f);
  }
}

// Release tree only: the whole scene is among the slowest tests under the
// sanitizers, where the part around the smaller fish below checks the same.
TEST(WindowRun, ResampledTrueHypothesesSurviveAndFalseOnesDoNot) {
  resampledTrueAndFalse(QRect(), {{160, 130, 0.8f}, {440, 310, 1.4f}}, {156, 134, 0.8f},
                        {{540, 110, 1.0f}, {300, 400, 0.8f}}, 0.5f);
}

TEST(WindowRun, ResampledFishSurvivesAndFalseHypothesesDoNot) {
  resampledTrueAndFalse(QRect(20, 10, 330, 260), {{160, 130, 0.8f}}, {156, 134, 0.8f},
                        {{300, 60, 0.6f}, {290, 220, 0.6f}}, 0.29f);
}

TEST(WindowRun, UnknownVerificationMethodListsNothing) {
  FishWindow f;
  VeriGUI *veri = f.w.m_veriParams.params();
  veri->m_bDoVerif = true;
  veri->m_nVerifMethod = 1;
  ReportCapture capture(true);
  f.w.processTestImgStd(f.scene());
  const std::string text = capture.text();
  EXPECT_NE(text.find("  Error in REDEvad::processTestImgStd(): Unknown verification method (1)!"),
            std::string::npos)
      << text;
  bool ok = false;
  EXPECT_TRUE(finalListing(text, ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(f.w.m_vHypos.empty());
  // The run itself found the two fish before the verification.
  EXPECT_NE(text.find(" 2. ("), std::string::npos) << text;
}

TEST(WindowRun, ProcessTestImageButtonAsksForTheImage) {
  FishWindow f;
  QPushButton *button = f.w.findChild<QPushButton *>("procTest");
  ASSERT_NE(button, nullptr);
  ReportSilence quiet(true);
  {
    DialogScript script;
    script.answer(f.scene());
    button->click();
    EXPECT_EQ(script.unanswered(), 0);
  }
  EXPECT_EQ(f.w.m_qsImgFile, f.scene());
  EXPECT_EQ(f.w.m_vHypos.size(), 2u);
  // A cancelled dialog clears the name and runs nothing; the last result stays.
  {
    DialogScript script;
    script.cancel();
    button->click();
  }
  EXPECT_TRUE(f.w.m_qsImgFile.isEmpty());
  EXPECT_EQ(f.w.m_vHypos.size(), 2u);
}

// An image that cannot be read (text named .png, an empty file, a PNG cut
// short), through "Load Test Image" or "Process Test Image" after a run:
// reported once, nothing searched, listed or timed, and the image and
// results shown before stay.
TEST(WindowRun, AnUnreadableImageIsReportedOnceAndChangesNothing) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  writeFile(dir, "text.png", "not an image\n");
  writeFile(dir, "empty.png", "");
  writeFile(dir, "cut.png", readFile(dir + "/scene.png").substr(0, 3000));
  REDEvad w;
  w.show();
  {
    ReportSilence quiet(true);
    w.addDetector(QString::fromStdString(dir + "/fish.det"), false);
    w.processTestImgStd(QString::fromStdString(dir + "/scene.png"));
  }
  ASSERT_EQ(w.m_vHypos.size(), 2u);
  const QImage source = w.m_imgSource->shownImage(), result = w.m_imgResult->shownImage();
  const struct {
    const char *button;
    const char *file;
  } rows[] = {{"load", "text.png"}, {"load", "empty.png"}, {"load", "cut.png"},
              {"procTest", "text.png"}, {"procTest", "empty.png"}, {"procTest", "cut.png"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.button) + " " + r.file);
    DialogScript script;
    script.answer(QString::fromStdString(dir + "/" + r.file));
    std::string text;
    {
      ReportCapture capture(true);
      w.findChild<QPushButton *>(r.button)->click();
      text = capture.text();
    }
    const std::string error = "Error in REDEvad::loadImage(): ";
    ASSERT_NE(text.find(error), std::string::npos) << text;
    EXPECT_EQ(text.find(error), text.rfind(error)) << text;
    for (const char *searched : {"Applying detector", "Final Hypotheses:", "Time spent for"})
      EXPECT_EQ(text.find(searched), std::string::npos) << text;
    EXPECT_TRUE(w.statusText().startsWith(QString::fromStdString(error)))
        << w.statusText().toStdString();
    EXPECT_EQ(w.m_imgSource->shownImage(), source);
    EXPECT_EQ(w.m_imgResult->shownImage(), result);
    EXPECT_EQ(w.run().m_sImgName, "scene.png");
    EXPECT_EQ(w.run().m_imgGray.width(), 640);
  }
}

struct PlainWindow {
  REDEvad w;
  PlainWindow() { w.setShowGUI(false); }
};

TEST(WindowRun, CountPatchesInTheEnlargedBox) {
  PlainWindow p;
  REDEvad &w = p.w;
  Hypothesis h;
  h.x = 100;
  h.y = 100;
  h.nBoxWidth = 41;
  h.nBoxHeight = 81;
  // Half sizes 20 and 40 become 22 and 44 (borders included).
  const int xy[][2] = {{78, 100}, {122, 100}, {100, 56}, {100, 144}, {100, 100},
                       {77, 100}, {123, 100}, {100, 55}, {100, 145}};
  std::vector<InterestPoint> points;
  for (const auto &c : xy) {
    InterestPoint q;
    q.x = c[0];
    q.y = c[1];
    points.push_back(q);
  }
  w.run().m_vvPoints = {points};
  const std::vector<HoughVote> votes{HoughVote(0, 0, 1, 0.5f, 1, 0, 0, 0, 0, 0),
                                     HoughVote(0, 0, 1, 0.75f, 1, 0, 0, 0, 0, 0),
                                     HoughVote(0, 0, 1, 0.25f, 1, 5, 0, 0, 0, 0)};
  ReportCapture capture(true);
  w.countPatches(h, 0, votes);
  EXPECT_EQ(capture.text(), "        cue 0: score=1.5, #contrib=2/5 (40%)\n");

  // No point in the box: the share is a float division, not a trap.
  h.x = 1000;
  ReportCapture empty(true);
  w.countPatches(h, 0, {});
  EXPECT_NE(empty.text().find("#contrib=0/0 ("), std::string::npos) << empty.text();
}

TEST(WindowRun, TightBoxFromTheSegmentation) {
  PlainWindow p;
  REDEvad &w = p.w;
  {
    ReportSilence quiet(true);
    w.addDetector(QString(), false);
  }
  w.m_recoParams.params()->m_nObjHeight = 100;
  OpGrayImage seg(200, 150);
  for (int y = 20; y < 124; y++)
    for (int x = 40; x < 140; x++) seg(x, y) = 255.0f;
  const Hypothesis a = w.computeTightBBox(seg);
  const Hypothesis b = w.computeTightBBox(seg, 100, 50);
  EXPECT_NEAR(a.nBoxX1, 40, 1);
  EXPECT_NEAR(a.nBoxY1, 20, 1);
  EXPECT_EQ(a.nBoxHeight, 102);
  EXPECT_NEAR(a.dScale, 1.0404f, 1e-5);
  EXPECT_EQ(a.x, a.nBoxX1 + a.nBoxWidth / 2);
  EXPECT_EQ(a.y, a.nBoxY1 + a.nBoxHeight / 2);
  EXPECT_EQ(b.nBoxX1, a.nBoxX1 + 100);
  EXPECT_EQ(b.x, a.x + 100);
  EXPECT_EQ(b.nBoxY1, a.nBoxY1 + 50);
  EXPECT_EQ(b.y, a.y + 50);
  EXPECT_EQ(b.nBoxWidth, a.nBoxWidth);
  EXPECT_EQ(b.nBoxHeight, a.nBoxHeight);

  // Box overlaps through the window's slot.
  Hypothesis h1, h2;
  h1.nBoxWidth = h1.nBoxHeight = h2.nBoxWidth = h2.nBoxHeight = 10;
  h2.nBoxX1 = h2.nBoxY1 = 5;
  EXPECT_FLOAT_EQ(w.computeBoundingBoxOverlap(h1, h2), 0.25f);
}

int countColour(const QImage &img, const QColor &col) {
  int n = 0;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++) n += QColor(img.pixel(x, y)) == col;
  return n;
}

TEST(WindowRun, TightBoxesAndTheVotingSpaceOnlyWhenSwitchedOn) {
  FishWindow f;
  f.w.m_veriParams.params()->m_bDoVerif = false;
  const QColor tightColour(250, 250, 0);
  const QColor detColour = f.w.m_vDetectors[0].params()->m_qcColor;

  // Both off: no tight box; the result view shows the combined segmentation.
  const FishWindow::Result off = f.run();
  ASSERT_EQ(off.single.size(), 2u) << off.out;
  EXPECT_EQ(countColour(f.w.m_imgSource->shownImage(), tightColour), 0);
  EXPECT_EQ(countColour(f.w.m_imgResult->shownImage(), detColour), 0);

  f.w.m_bDrawTightBB = true;
  f.w.m_bDisplayVS = true;
  const FishWindow::Result on = f.run();
  ASSERT_EQ(on.single.size(), 2u) << on.out;
  const QImage src = f.w.m_imgSource->shownImage();
  EXPECT_GT(countColour(src, tightColour), 100);
  for (size_t i = 0; i < on.single.size(); i++) {
    // The tight box of each segmentation, around the hypothesis' centre
    // (the segmentation shown kept at its window's size, placed).
    const Hypothesis t =
        f.w.computeTightBBox(placedImage(on.seg[i], f.w.run().m_vResultPlaces.at(i)));
    const Hypothesis &h = on.single[i];
    EXPECT_LE(t.nBoxX1, h.x);
    EXPECT_GE(t.nBoxX1 + t.nBoxWidth, h.x);
    EXPECT_LE(t.nBoxY1, h.y);
    EXPECT_GE(t.nBoxY1 + t.nBoxHeight, h.y);
    // Drawn from the window-size segmentation: within a pixel of the box
    // computed from the full-size one.
    auto tightNear = [&](int x, int y) {
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          if (src.valid(x + dx, y + dy) && QColor(src.pixel(x + dx, y + dy)) == tightColour)
            return true;
      return false;
    };
    EXPECT_TRUE(tightNear(t.nBoxX1, t.y)) << i;
    EXPECT_TRUE(tightNear(t.nBoxX1 + t.nBoxWidth - 1, t.y)) << i;
    EXPECT_TRUE(tightNear(t.x, t.nBoxY1)) << i;
    EXPECT_TRUE(tightNear(t.x, t.nBoxY1 + t.nBoxHeight - 1)) << i;
  }

  // The voting space stays in the result view: its density peaks at a
  // hypothesis, and the hypotheses are marked in the detector's colour.
  const OpGrayImage &density = f.w.run().m_imgResultGray;
  ASSERT_EQ(density.width(), 640);
  ASSERT_EQ(density.height(), 480);
  int bestX = 0, bestY = 0;
  for (int y = 0; y < density.height(); y++)
    for (int x = 0; x < density.width(); x++)
      if (density(x, y) > density(bestX, bestY)) bestX = x, bestY = y;
  double nearest = 1e9;
  for (const Hypothesis &h : on.single) nearest = std::min(nearest, std::hypot(h.x - bestX, h.y - bestY));
  EXPECT_LT(nearest, 15.0) << bestX << "," << bestY;
  const QImage view = f.w.m_imgResult->shownImage();
  for (const Hypothesis &h : on.single) EXPECT_EQ(QColor(view.pixel(h.x + 3, h.y)), detColour);
}

// maps/scene-map.png next to the scene keeps the features, and so the
// detections, to its white left half.
TEST(WindowRun, SegmentationMapLimitsTheFeatures) {
  FishWindow f;
  f.w.m_veriParams.params()->m_bDoVerif = false;
  const FishWindow::Result all = f.run();
  ASSERT_EQ(all.single.size(), 2u) << all.out;
  const size_t allPoints = f.w.run().m_vvPoints[0].size();

  QDir().mkpath(QString::fromStdString(f.dir + "/maps"));
  QImage map(640, 480, QImage::Format_RGB32);
  map.fill(Qt::black);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 320; x++) map.setPixel(x, y, qRgb(255, 255, 255));
  ASSERT_TRUE(map.save(QString::fromStdString(f.dir + "/maps/scene-map.png")));
  const FishWindow::Result left = f.run();
  ASSERT_GT(f.w.run().m_vvPoints[0].size(), 0u);
  EXPECT_LT(f.w.run().m_vvPoints[0].size(), allPoints);
  for (const InterestPoint &p : f.w.run().m_vvPoints[0]) EXPECT_LT(p.x, 320);
  ASSERT_EQ(left.single.size(), 1u) << left.out;
  EXPECT_LT(left.single[0].x, 320);
}

}  // namespace
