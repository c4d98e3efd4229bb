/*
 * Tests the reading and running of image test series: how loadExperimentFile splits lines into
 * image names and annotation hypotheses, the path and file-name helpers, the per-pixel maximum
 * over segmentations, and runImageSeries. runImageSeries is driven by scripted dialog answers and
 * a fake recognition run. ReportCapture collects the report output, so the tests can check exact
 * messages. DialogScript hands out its answers in the order given and records each dialog request,
 * which the tests then compare.
 */
#include "recognition/imageSeries.h"

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/resultFiles.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Expected fields of one annotation in the order expectAnnotations compares them: category, box
// corner, width, height, then the centre.
struct Box {
  int id, x, y, w, h, cx, cy;
};

// Packs the seven integer fields into one vector per hypothesis, so a mismatch shows them all
// together. Annotations must also carry score -1 and template id -1.
void expectAnnotations(const std::vector<Hypothesis> &got, const std::vector<Box> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Hypothesis &h = got[i];
    EXPECT_EQ(std::vector<int>({h.nCategory, h.nBoxX1, h.nBoxY1, h.nBoxWidth, h.nBoxHeight, h.x, h.y}),
              std::vector<int>({want[i].id, want[i].x, want[i].y, want[i].w, want[i].h, want[i].cx,
                                want[i].cy}));
    EXPECT_EQ(h.dScore, -1.0f);
    EXPECT_EQ(h.nTemplateId, -1);
  }
}

TEST(ExperimentFile, LinesNamesAndAnnotationGroups) {
  // The name is followed by groups of five items (id, x, y, w, h). An incomplete group is dropped,
  // as for img2 and the lone "7" on the img3 line. A line starting with a space and the blank line
  // give no entry. Only spaces separate items, so the tab stays inside the name.
  const std::string path = writeFile(scratchDir(), "exp.txt",
                                   "img1.png 3 10 20 30 40 1 50 60 70 80\n"
                                   "img2.png 3 10 20 30\n"
                                   " ignored.png 1 2 3 4 5\n"
                                   "\n"
                                   "img3.png 3 10 20 30 40 7\n"
                                   "img4.png 2 11 21 31 \n"
                                   "img5.png  4  1  2  -7  9x\n"
                                   "tab\tname.png\n");
  std::vector<std::string> names;
  std::vector<std::vector<Hypothesis>> annots;
  ReportCapture capture;
  loadExperimentFile(path, names, annots);
  EXPECT_EQ(names, std::vector<std::string>({"img1.png", "img2.png", "img3.png", "img4.png",
                                             "img5.png", "tab\tname.png"}));
  ASSERT_EQ(annots.size(), 6u);
  // Centre is corner plus half the size, for example 50 + 70/2 = 85 and 60 + 80/2 = 100.
  expectAnnotations(annots[0], {{3, 10, 20, 30, 40, 25, 40}, {1, 50, 60, 70, 80, 85, 100}});
  expectAnnotations(annots[1], {});
  expectAnnotations(annots[2], {{3, 10, 20, 30, 40, 25, 40}});
  // The trailing blank completes the group with an empty height item.
  expectAnnotations(annots[3], {{2, 11, 21, 31, 0, 26, 21}});
  // Centres truncate towards zero; "9x" reads 9.
  expectAnnotations(annots[4], {{4, 1, 2, -7, 9, -2, 6}});
  expectAnnotations(annots[5], {});

  // Ignored lines do not advance the line count.
  const std::string text = capture.text();
  EXPECT_EQ(text.find("REDEvad::loadExperimentFile() called.\n  Processing line 0...\n"
                      "    found 11 entries in line... \n    found image name:'img1.png'.\n"
                      "    Preparing Annotations....\n    Extracting Annotation 0....\n"
                      "    Extracting Annotation 1....\n  Processing line 1...\n"),
            0u);
  EXPECT_NE(text.find("  Processing line 2...\n    found 7 entries in line... \n"
                      "  Processing line 2...\n    found 1 entries in line... \n"
                      "  Processing line 2...\n    found 7 entries"),
            std::string::npos);
  // The final count matches the six names kept.
  EXPECT_NE(text.find("  found 6 entries.\nREDEvad::loadExperimentFile() done.\n"),
            std::string::npos);
}

// When the file is missing, names and annotations from before are left untouched.
TEST(ExperimentFile, MissingFileKeepsTheOutputs) {
  std::vector<std::string> names = {"keep"};
  std::vector<std::vector<Hypothesis>> annots(1);
  ReportCapture capture(true);
  loadExperimentFile(scratchDir() + "/none.txt", names, annots);
  EXPECT_EQ(names, std::vector<std::string>({"keep"}));
  EXPECT_EQ(annots.size(), 1u);
  EXPECT_NE(capture.text().find("  No corresponding experiment file (*.txt) found.\n"),
            std::string::npos);
}

TEST(ImageSeriesNames, StemsAndHypothesisFiles) {
  // The directory keeps its trailing slash and is empty for a bare name.
  EXPECT_EQ(pathDirectory("/data/set/car.png"), "/data/set/");
  EXPECT_EQ(pathDirectory("car.png"), "");
  EXPECT_EQ(pathStem("/data/set/car.png"), "car");
  // A dot in the directory is not taken as an extension. Only the last extension is removed
  // ("a.b").
  EXPECT_EQ(pathStem("/data/set.v2/car"), "car");
  EXPECT_EQ(pathStem("a.b.png"), "a.b");
  // The hypothesis number is padded to two digits (7 gives "07"), and 123 keeps all three digits.
  EXPECT_EQ(seriesHypothesisFile("/out", "car", 7, "-seg.tab"), "/out/car-detect07-seg.tab");
  EXPECT_EQ(seriesHypothesisFile("/out", "car", 10, "-pgnd.png"), "/out/car-detect10-pgnd.png");
  EXPECT_EQ(seriesHypothesisFile("/out", "car", 123, ""), "/out/car-detect123");
}

TEST(ImageSeriesNames, SceneMaximumUsesOnlyFullSizeImages) {
  // a and b match the scene's 3x2 size, while the 2x2 window does not.
  OpGrayImage a(3, 2, -1.0f), b(3, 2, 0.0f), window(2, 2, 9.0f);
  a(0, 0) = 0.5f;
  b(0, 0) = 0.25f;
  b(2, 1) = 0.75f;
  int leftOut = -1;
  const OpGrayImage scene = sceneSegmentationMax(3, 2, {a, window, b}, leftOut);
  // The window is left out of the maximum and its index, 1, is reported.
  EXPECT_EQ(leftOut, 1);
  // Each pixel takes the larger of a and b, so a's -1 loses to b's 0. The result is 0.5 at (0,0),
  // 0.75 at (2,1), and 0 elsewhere.
  EXPECT_EQ(scene.getData(), std::vector<float>({0.5f, 0, 0, 0, 0, 0.75f}));
}

OpGrayImage filled(int w, int h, float v) { return OpGrayImage(w, h, v); }

// A stand-in recognition run: two hypotheses for the first image (full-size
// images), one with window-size images for the second, as a run with
// "Display Segmentations" off returns them.
struct FakeRun {
  std::vector<std::string> paths;
  // Image 0 yields two full-size 8x6 results. Every later image yields one 3x2 result.
  // Segmentation j has 1 at (j, j), so the maxima are easy to trace.
  void operator()(const QString &path, int k, std::ofstream &ofile, SeriesImageResult &r) {
    paths.push_back(path.toStdString());
    const int w = 8, h = 6;
    r.nGrayWidth = w;
    r.nGrayHeight = h;
    QImage view(w, h, QImage::Format_RGB32);
    view.fill(Qt::blue);
    r.sourceView = QPixmap::fromImage(view);
    const int n = k == 0 ? 2 : 1;
    for (int j = 0; j < n; ++j) {
      Hypothesis hy;
      hy.x = 4;
      hy.y = 3;
      r.vHypos.push_back(hy);
      const int iw = k == 0 ? w : 3, ih = k == 0 ? h : 2;
      OpGrayImage seg(iw, ih, 0.0f);
      seg(j, j) = 1.0f;
      r.vImgSegment.push_back(seg);
      r.vImgPFig.push_back(filled(iw, ih, 0.5f));
      r.vImgPGnd.push_back(filled(iw, ih, 0.25f));
    }
    // Scores are written with the image number counted from 1.
    ResultFiles::writeResultsToDiskScore(ofile, k + 1, r.vHypos);
  }
};

TEST(ImageSeries, RunsEveryImageAndWritesItsFiles) {
  const std::string dir = scratchDir();
  // The second line has no annotations. Its "sub/" path is resolved against the experiment file's
  // directory.
  const std::string exp = writeFile(dir, "exp.txt", "car.png 1 0 0 8 6\nsub/bike.pgm\n");
  const std::string out = dir + "/out";
  ASSERT_EQ(std::system(("mkdir '" + out + "'").c_str()), 0);

  FakeRun run;
  DialogScript script;
  script.answer(QString::fromStdString(exp))
      .answer(QString::fromStdString(out))
      .answer(QString::fromStdString(dir + "/scores.tab"));
  ReportCapture capture(true);
  runImageSeries(nullptr, "/images", "/results",
                 [&run](const QString &p, int k, std::ofstream &f, SeriesImageResult &r) {
                   run(p, k, f, r);
                 });

  EXPECT_EQ(run.paths, std::vector<std::string>({dir + "/car.png", dir + "/sub/bike.pgm"}));
  // For each image: its number, its hypothesis count, then one line per hypothesis. Image 1 has 2
  // hypotheses and image 2 has 1.
  EXPECT_EQ(readFile(dir + "/scores.tab"), "1\n2\n4  3  0  0  0  0  1  0\n4  3  0  0  0  0  1  0\n"
                                            "2\n1\n4  3  0  0  0  0  1  0\n");
  for (const char *name :
       {"car-detections.png", "car-detect00-seg.tab.gz", "car-detect00-seg.png",
        "car-detect00-pfig.tab.gz", "car-detect00-pfig.png", "car-detect00-pgnd.tab.gz",
        "car-detect01-pgnd.png", "car-scene-seg-max.png", "bike-detect00-seg.tab.gz",
        "bike-scene-seg-max.png", "bike-detections.png"})
    EXPECT_TRUE(fileExists(out + "/" + name)) << name;
  // Tables exist only gzip-compressed. There is no third hypothesis for car.
  EXPECT_FALSE(fileExists(out + "/car-detect00-seg.tab"));
  EXPECT_FALSE(fileExists(out + "/car-detect02-seg.png"));
  // The decompressed table holds width 3, height 2, then one row per line.
  EXPECT_EQ(commandOutput("gzip -dc '" + out + "/bike-detect00-pgnd.tab.gz'"),
            "3\n2\n0.25 0.25 0.25 \n0.25 0.25 0.25 \n");

  // The scene image has the test image's size and both segmentations' maxima;
  // the window-size segmentation of the second image is left out with a warning.
  const QImage scene(QString::fromStdString(out + "/car-scene-seg-max.png"));
  // (0,0) and (1,1) are white from the two segmentations. (2,2) stays black.
  ASSERT_EQ(scene.size(), QSize(8, 6));
  EXPECT_EQ(qGray(scene.pixel(0, 0)), 255);
  EXPECT_EQ(qGray(scene.pixel(1, 1)), 255);
  EXPECT_EQ(qGray(scene.pixel(2, 2)), 0);
  // bike's scene image keeps the test image's 8x6 size even though its only segmentation was left
  // out.
  EXPECT_EQ(QImage(QString::fromStdString(out + "/bike-scene-seg-max.png")).size(), QSize(8, 6));
  const std::string text = capture.text();
  EXPECT_NE(text.find("  Path='" + dir + "/'.\n  1. file='car.png', Categ=1 at (4,3)\n"
                      "  2. file='sub/bike.pgm'\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("  Processing image 2 of 2...\n\n"), std::string::npos);
  EXPECT_NE(text.find("  Processing hypothesis 2 of 2...\n    Saving segmentation images...\n"),
            std::string::npos);
  // Exactly one warning is allowed, the one for bike's window-size segmentation.
  EXPECT_EQ(text.find("WARNING"), text.rfind("WARNING"));
  EXPECT_NE(text.find("WARNING: 1 segmentation image(s)"), std::string::npos);

  // Three dialogs are asked in order: the series file (starting in the image directory), the
  // output directory, then the score file.
  ASSERT_EQ(script.requests().size(), 3u);
  EXPECT_EQ(script.requests()[0].caption, "Load 'Test series' file");
  EXPECT_EQ(script.requests()[0].dir, "/images");
  EXPECT_EQ(script.requests()[1].kind, DialogRequest::Directory);
  EXPECT_EQ(script.requests()[2].caption, "Select Result File for Single Voting");
  EXPECT_EQ(script.requests()[2].filter, "Result files (*.tab);;All files (*.*)");
}

// Each cancelled or refused step must stop before any image runs. The shared counter checks this
// at the end.
TEST(ImageSeries, CancelledDialogsAndUnwritableResultFileRunNothing) {
  const std::string dir = scratchDir();
  const std::string exp = writeFile(dir, "exp.txt", "car.png\n");
  int runs = 0;
  auto count = [&runs](const QString &, int, std::ofstream &, SeriesImageResult &) { ++runs; };
  {
    DialogScript script;
    script.cancel();
    runImageSeries(nullptr, "", "", count);
    // A cancelled first dialog asks nothing more.
    EXPECT_EQ(script.requests().size(), 1u);
  }
  {
    DialogScript script;
    script.answer(QString::fromStdString(exp)).cancel();
    runImageSeries(nullptr, "", "", count);
    EXPECT_EQ(script.requests().size(), 2u);
  }
  // An empty name and a file in a missing directory both fail to open and are reported with the
  // name.
  for (const std::string &result : {std::string(), dir + "/missing/r.tab"}) {
    DialogScript script;
    script.answer(QString::fromStdString(exp)).answer(QString::fromStdString(dir));
    script.answer(QString::fromStdString(result));
    ReportCapture capture(true);
    runImageSeries(nullptr, "", "", count);
    EXPECT_NE(capture.text().find("ERROR: Couldn't open file " + result + "!\n"), std::string::npos);
  }
  EXPECT_EQ(runs, 0);
}

} // namespace
