#include "recognition/idlSeries.h"

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <chrono>

namespace {

TEST(IDLSeriesDialogs, AskedInOrderAndCancelled) {
  {
    DialogScript script;
    script.answer("/d/list.idl").answer("/r/out.idl").answer("/r/dir").answer("/r/dir/t.txt");
    IDLSeriesFiles files;
    ASSERT_TRUE(askIDLSeriesFiles(nullptr, "/images", "/results", true, files));
    EXPECT_EQ(files.qsExpFile, "/d/list.idl");
    EXPECT_EQ(files.qsResultFile, "/r/out.idl");
    EXPECT_EQ(files.qsSaveDir, "/r/dir");
    EXPECT_EQ(files.qsTextResultFile, "/r/dir/t.txt");
    const std::vector<DialogRequest> &r = script.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].caption, "Select Experiment File (IDL)");
    EXPECT_EQ(r[0].dir, "/images");
    EXPECT_EQ(r[0].filter, "Experiment files (*.idl);;All files (*.*)");
    EXPECT_EQ(r[1].kind, DialogRequest::Save);
    EXPECT_EQ(r[1].dir, "/results");
    EXPECT_EQ(r[2].kind, DialogRequest::Directory);
    EXPECT_EQ(r[3].caption, "Select Result Text File");
    EXPECT_EQ(r[3].dir, "/r/dir"); // starts in the chosen directory
  }
  {
    // Without writing only two dialogs; a cancelled result file leaves no
    // list to open.
    DialogScript script;
    script.answer("/d/list.idl").cancel();
    IDLSeriesFiles files;
    ReportCapture capture(true);
    EXPECT_FALSE(askIDLSeriesFiles(nullptr, "", "", false, files));
    EXPECT_EQ(script.requests().size(), 2u);
    EXPECT_EQ(capture.text(), "ERROR: Couldn't open file !\n");
  }
  {
    DialogScript script;
    script.cancel();
    IDLSeriesFiles files;
    ReportCapture capture(true);
    EXPECT_FALSE(askIDLSeriesFiles(nullptr, "", "", true, files));
    EXPECT_EQ(capture.text(), "ERROR: No experiment file selected!\n");
  }
  for (int cancelAt = 2; cancelAt < 4; ++cancelAt) {
    DialogScript script;
    script.answer("/d/list.idl").answer("/r/out.idl");
    if (cancelAt == 3) script.answer("/r/dir");
    script.cancel();
    IDLSeriesFiles files;
    ReportCapture capture(true);
    EXPECT_FALSE(askIDLSeriesFiles(nullptr, "", "", true, files));
    EXPECT_EQ(capture.text(), "");
  }
}

// A stand-in for processTestImgIDL: one box per image, placed by the image
// number, and a record of the paths and of the result file as it was then.
struct FakeImage {
  std::string resultFile;
  std::vector<std::string> paths, resultTexts;
  void operator()(const QString &path, int i, const QString &, std::vector<Hypothesis> &hypos,
                  ImgDescr &initial, ImgDescr &tight) {
    paths.push_back(path.toStdString());
    resultTexts.push_back(readFile(resultFile));
    Hypothesis h;
    h.nBoxX1 = 10 * i;
    h.nBoxY1 = 5;
    h.nBoxWidth = 20;
    h.nBoxHeight = 30;
    h.dScore = 2.5f;
    hypos = {h};
    fillResultEntries(hypos, hypos, false, initial, tight);
  }
};

IDLImageRunner runner(FakeImage &fake) {
  return [&fake](const QString &p, int i, const QString &d, std::vector<Hypothesis> &v,
                 ImgDescr &a, ImgDescr &b, std::string &, OutputSet &) {
    fake(p, i, d, v, a, b);
    return SeriesImageOutcome::done;
  };
}

TEST(IDLSeries, RelativeAbsoluteAndEmptyNames) {
  const std::string dir = scratchDir();
  ImgDescrList list;
  list.findOrCreate("a.png").m_vRects.push_back(Rect{1, 2, 3, 4, 0.5, 0});
  list.findOrCreate("/abs/b.png");
  ImgDescr empty;
  empty.m_vRects.push_back(Rect{7, 8, 9, 10, 1.0, 0});
  list.findOrCreate("") = empty;
  FakeImage fake;
  fake.resultFile = dir + "/r.idl";
  ReportCapture capture;
  runIDLSeries(list, QString::fromStdString(dir + "/"), QString::fromStdString(fake.resultFile),
               "", "", false, {}, runner(fake));

  EXPECT_EQ(fake.paths, std::vector<std::string>({dir + "/a.png", "/abs/b.png"}));
  // The result file is rewritten as the images run (at most once a second):
  // before the second image it holds at most the first image's result,
  // never an image not yet run.
  ASSERT_EQ(fake.resultTexts.size(), 2u);
  EXPECT_EQ(fake.resultTexts[0], "");
  if (!fake.resultTexts[1].empty()) {
    EXPECT_EQ(fake.resultTexts[1], "\"" + dir + "/a.png\": (0, 5, 20, 35):2.5.\n");
  }
  ImgDescrList back;
  std::string error;
  ASSERT_TRUE(back.load(fake.resultFile, error)) << error;
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].m_sName, "/abs/b.png");
  ASSERT_EQ(back[1].m_vRects.size(), 1u);
  EXPECT_EQ(back[1].m_vRects[0].x1, 10);
  EXPECT_EQ(back[1].m_vRects[0].x2, 30);
  ASSERT_EQ(back[2].m_vRects.size(), 1u); // the skipped entry keeps its annotation
  EXPECT_EQ(back[2].m_vRects[0].x1, 7);
  // The caller's list is left as it was.
  EXPECT_EQ(list[0].m_sName, "a.png");

  const std::string text = capture.text();
  EXPECT_EQ(text.find("    Debugging info for idlExperiment:\n\"a.png\": (1, 2, 3, 4):0.5;\n"), 0u);
  EXPECT_NE(text.find("  Processing image 3 of 3...\n\n================================\n"),
            std::string::npos);
}

TEST(IDLSeries, EmptyListWritesAnEmptyResult) {
  const std::string dir = scratchDir();
  ImgDescrList list;
  FakeImage fake;
  ReportCapture capture;
  runIDLSeries(list, "", QString::fromStdString(dir + "/r.idl"), "", "", false, {}, runner(fake));
  EXPECT_TRUE(fake.paths.empty());
  EXPECT_TRUE(fileExists(dir + "/r.idl"));
  EXPECT_EQ(capture.text(), "    Debugging info for idlExperiment:\n================================\n");
}

// The result list and the text result file name, at every moment, the same
// images and only images that ran, however the series ends: while the first
// image runs they are an earlier run's; while image k runs they hold some of
// the entries before it (the unnamed entry, which is skipped, in its place):
// all images before it when the images take longer than the time between
// two saves;
// stopped, out of memory or with an image's files not written they keep the
// images before that image; run to its end, the whole list.
TEST(IDLSeries, ListAndTextNameOnlyTheImagesThatRan) {
  enum class End { complete, stopped, outOfMemory, writeFailed };
  const struct {
    const char *name;
    End end;
    unsigned ran;  // entries in both files at the end
    bool slow = false;  // every image takes the time between two saves
  } rows[] = {
      {"complete", End::complete, 5},
      {"stopped after the third entry", End::stopped, 3},
      {"out of memory in the third entry", End::outOfMemory, 2},
      {"files of the third entry not written", End::writeFailed, 2},
      {"slow images, files of the fourth entry not written", End::writeFailed, 3, true},
  };
  // The text lines of the first m entries that ran (the second is skipped).
  const auto linesOfFirst = [](unsigned m) {
    std::string lines;
    for (unsigned j = 0; j < m; ++j)
      if (j != 1) lines += std::to_string(j) + "  0  \n";
    return lines;
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = scratchDir();
    const std::string earlierList = "\"old.png\": (1, 1, 2, 2):1.\n", earlierText = "9  0  \n";
    const std::string listFile = writeFile(dir, "r.idl", earlierList);
    std::filesystem::create_directory(dir + "/res");
    const std::string textFile = writeFile(dir + "/res", "t.txt", earlierText);
    ImgDescrList list;
    for (const char *name : {"a.png", "", "c.png", "d.png", "e.png"})
      list.findOrCreate(name).m_vRects.push_back(Rect{1, 2, 3, 4, 0.5, 0});
    std::vector<std::string> listsSeen, textsSeen;
    std::string linesOfRan;  // the text lines of the images run so far
    bool stop = false;
    ReportSilence quiet(true);
    bool ok = true;
    try {
      ok = runIDLSeries(
          list, QString::fromStdString(dir + "/"), QString::fromStdString(listFile),
          QString::fromStdString(dir + "/res"), QString::fromStdString(textFile), true, {},
          [&](const QString &, int i, const QString &, std::vector<Hypothesis> &,
              ImgDescr &initial, ImgDescr &, std::string &sTextLines, OutputSet &files) {
            listsSeen.push_back(readFile(listFile));
            textsSeen.push_back(readFile(textFile));
            if (row.slow)
              std::this_thread::sleep_for(std::chrono::duration<double>(kSeriesSaveInterval));
            // The image's result file, named once the list names the image.
            files.write(dir + "/res/" + std::to_string(i) + "-detect.png", [](const char *path) {
              return static_cast<bool>(std::ofstream(path) << "png");
            });
            if (i == 2 && row.end == End::outOfMemory) throw std::bad_alloc();
            initial.m_vRects = {Rect{10 * i, 5, 10 * i + 20, 35, 2.5, 0}};
            sTextLines = std::to_string(i) + "  0  \n";
            if (i == (row.slow ? 3 : 2) && row.end == End::writeFailed)
              return SeriesImageOutcome::writeFailed;
            linesOfRan += sTextLines;
            stop = i == 2 && row.end == End::stopped;
            return SeriesImageOutcome::done;
          },
          nullptr, [&] { return stop; });
    } catch (const std::bad_alloc &) {
      ok = false;
    }
    EXPECT_EQ(ok, row.end == End::complete || row.end == End::stopped);
    // While each image ran: the earlier run's files, or some of the
    // entries before it and their lines (with slow images all of them).
    ASSERT_FALSE(listsSeen.empty());
    EXPECT_EQ(listsSeen[0], earlierList);
    EXPECT_EQ(textsSeen[0], earlierText);
    const unsigned images[] = {0, 2, 3, 4};
    for (size_t k = 1; k < listsSeen.size(); ++k) {
      if (!row.slow && listsSeen[k] == earlierList) {
        EXPECT_EQ(textsSeen[k], earlierText);
        continue;
      }
      ImgDescrList seen;
      std::string error;
      writeFile(dir, "seen.idl", listsSeen[k]);
      ASSERT_TRUE(seen.load(dir + "/seen.idl", error)) << error << listsSeen[k];
      EXPECT_LE(seen.size(), images[k]) << listsSeen[k];
      // (The skipped entry takes no time: the image before it was the last
      // one saved.)
      if (row.slow) {
        EXPECT_EQ(seen.size(), images[k] == 2 ? 1u : images[k]) << listsSeen[k];
      }
      EXPECT_EQ(textsSeen[k], linesOfFirst(seen.size()));
    }
    // At the end: the entries that ran, each with its own box, and their
    // lines.
    ImgDescrList back;
    std::string error;
    ASSERT_TRUE(back.load(listFile, error)) << error;
    ASSERT_EQ(back.size(), row.ran) << readFile(listFile);
    for (unsigned i = 0; i < row.ran; ++i) {
      // (The images are not there: the list names them by their paths.)
      EXPECT_EQ(back[i].m_sName, list[i].m_sName.empty() ? "" : dir + "/" + list[i].m_sName);
      ASSERT_EQ(back[i].m_vRects.size(), 1u);
      // The unnamed entry keeps its annotation, the others their result.
      EXPECT_EQ(back[i].m_vRects[0].x1, i == 1 ? 1 : 10 * (int)i);
    }
    EXPECT_EQ(readFile(textFile), linesOfRan);
    // The result files of the listed images and of no other, no temporary.
    for (unsigned i = 0; i < 5; ++i) {
      if (i != 1) {
        EXPECT_EQ(fileExists(dir + "/res/" + std::to_string(i) + "-detect.png"), i < row.ran) << i;
      }
    }
    for (const auto &e : std::filesystem::directory_iterator(dir + "/res"))
      EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  }
}

TEST(IDLSeries, ResultDirectoryAndTextFile) {
  const std::string dir = scratchDir();
  ImgDescrList list;
  list.findOrCreate("a.png");
  const QString result = QString::fromStdString(dir + "/r.idl");
  const std::string text = writeFile(dir, "t.txt", "old lines\n");
  FakeImage fake;
  fake.resultFile = dir + "/r.idl";
  {
    ReportCapture capture;
    runIDLSeries(list, "", result, QString::fromStdString(dir + "/out"),
                 QString::fromStdString(text), true, {}, runner(fake));
    EXPECT_NE(capture.text().find("  Creating result directory...\n"), std::string::npos);
  }
  EXPECT_TRUE(fileExists(dir + "/out"));
  EXPECT_EQ(readFile(text), ""); // emptied for the new series
  EXPECT_EQ(fake.paths.size(), 1u);

  const struct {
    std::string saveDir, textFile, message;
  } refused[] = {
      {"", text, "ERROR: Result dir requested, but dir name is empty!\n"},
      {dir + "/out", "", "ERROR: Result dir requested, but text result file is empty!\n"},
      {dir + "/missing/out", text,
       "Error in REDEvad::performIDLTestSeries(): Couldn't create result directory '" + dir +
           "/missing/out'!\n"},
  };
  for (const auto &row : refused) {
    ReportCapture capture(true);
    runIDLSeries(list, "", result, QString::fromStdString(row.saveDir),
                 QString::fromStdString(row.textFile), true, {}, runner(fake));
    EXPECT_NE(capture.text().find(row.message), std::string::npos) << capture.text();
  }
  EXPECT_EQ(fake.paths.size(), 1u); // none of them ran an image

  ReportCapture capture(true);
  runIDLSeries(list, "", QString::fromStdString(dir + "/missing/r.idl"), "", "", false, {},
               runner(fake));
  EXPECT_EQ(capture.text(), "ERROR: Couldn't open file " + dir + "/missing/r.idl!\n");
  EXPECT_EQ(fake.paths.size(), 1u);
}

TEST(IDLResults, EntriesFromHypothesesScoredByVotesOrMDL) {
  Hypothesis a, t;
  a.nBoxX1 = 3;
  a.nBoxY1 = 4;
  a.nBoxWidth = 10;
  a.nBoxHeight = 20;
  a.dScore = 7.5f;
  a.dScoreMDL = 1.25f;
  a.nTag = 6;
  t = a;
  t.nBoxWidth = 8;
  ImgDescr initial, tight;
  initial.m_vRects.resize(3);
  fillResultEntries({a}, {t}, false, initial, tight);
  ASSERT_EQ(initial.m_vRects.size(), 1u);
  const Rect &r = initial.m_vRects[0];
  EXPECT_EQ(std::vector<int>({r.x1, r.y1, r.x2, r.y2, r.tag}), std::vector<int>({3, 4, 13, 24, 6}));
  EXPECT_EQ(r.score, 7.5);
  ASSERT_EQ(tight.m_vRects.size(), 1u);
  EXPECT_EQ(tight.m_vRects[0].x2, 11);
  EXPECT_EQ(tight.m_vRects[0].score, 7.5);
  fillResultEntries({a}, {t}, true, initial, tight);
  EXPECT_EQ(initial.m_vRects[0].score, 1.25);
  EXPECT_EQ(tight.m_vRects[0].score, 1.25);
}

TEST(IDLResults, PoseAngles) {
  const double deg = 0.017453292519943295;
  const struct {
    const char *pose;
    bool flipped, found;
    double degrees;
  } table[] = {{"az090deg", false, true, 0},    {"az000", false, true, 90},
               {"az090deg", true, true, 360},   {"car-az45x", false, true, 45},
               {"az1234", false, true, -33},    {"AZ090", false, false, 0},
               {"", false, false, 0}};
  for (const auto &row : table) {
    double angle = -99;
    EXPECT_EQ(poseFacingAngle(row.pose, row.flipped, angle), row.found) << row.pose;
    if (row.found) {
      EXPECT_NEAR(angle, row.degrees * deg, 1e-12) << row.pose;
    }
  }
}

// A camera 1.5 units over the ground (world y up, ground y = 0), level,
// looking along -z: image x along world x, image y along -y.
Calibration camera(const std::string &dir) {
  const std::string path = writeFile(dir, "camera.default",
                                   "calibration\n"
                                   "K 500 0 320 0 500 240 0 0 1\n"
                                   "R 1 0 0 0 -1 0 0 0 -1\n"
                                   "o 0 1.5 0\n"
                                   "n 0 1 0\n"
                                   "d 0\n");
  Calibration c;
  EXPECT_TRUE(c.load(path));
  return c;
}

// Centre (300, 290), box 120 high: foot (300, 350), top (300, 230).
Hypothesis person() {
  Hypothesis h;
  h.x = 300;
  h.y = 290;
  h.nBoxHeight = 120;
  return h;
}

void expectVector(const FeatureVector &v, std::vector<double> expected, const char *what) {
  ASSERT_EQ(v.numDims(), 3) << what;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[(size_t)i], 1e-4) << what << "[" << i << "]";
}

// By hand: the foot ray (-0.04, -0.22, -1) from (0, 1.5, 0) meets y = 0 at
// t = 1.5 / 0.22, so the ground point is (-3/11, 0, -75/11). The top ray
// (-0.04, 0.02, -1) meets the upright plane z = -75/11 at the same t:
// (-3/11, 18/11, -75/11), the box's 120 pixels at that distance. H rises
// height / worldScale along the normal (0, 1, 0). D starts from "away from
// the camera" (0, 0, -1) and turns about the normal by 90 - az degrees
// (az 0: (-1, 0, 0), to the image's left; mirrored: 180 + 90, to the right).
TEST(IDLGroundPlane, ConstructionAgainstTheHandComputation) {
  const std::string dir = scratchDir();
  const double g0x = -3.0 / 11, g0z = -75.0 / 11, topY = 18.0 / 11;
  const struct {
    const char *pose;
    bool flipped;
    float height, worldScale;
    std::vector<double> H, D;
    double hix, hiy, tix, tiy;
  } cases[] = {
      {"az000", false, 1.8f, 2.0f, {g0x, 0.9, g0z}, {-1, 0, 0}, 300, 284, 320 - 1400.0 / 15, 284},
      {"az000", true, 1.8f, 1.0f, {g0x, 1.8, g0z}, {1, 0, 0}, 300, 218, 320 + 1900.0 / 15, 218},
      {"car-az090", false, 1.8f, 2.0f, {g0x, 0.9, g0z}, {0, 0, -1}, 300, 284,
       320 - 500 * (3.0 / 11) / (86.0 / 11), 240 + 500 * 0.6 / (86.0 / 11)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.pose) + (c.flipped ? " flipped" : ""));
    Calibration cal = camera(dir);
    Hypothesis h = person();
    h.bFlipped = c.flipped;
    const GroundPlaneResult g = groundPlaneConstruction(cal, h, c.height, c.pose, c.worldScale);
    expectVector(g.ground, {g0x, 0, g0z}, "ground");
    expectVector(g.G, {g0x, topY, g0z}, "G");
    expectVector(g.H, c.H, "H");
    expectVector(g.D, c.D, "D");
    EXPECT_EQ(g.Fx, 300);
    EXPECT_EQ(g.Fy, 350);
    ASSERT_TRUE(g.bHead);
    ASSERT_TRUE(g.bFacing);
    EXPECT_NEAR(g.Hix, c.hix, 1e-3);
    EXPECT_NEAR(g.Hiy, c.hiy, 1e-3);
    EXPECT_NEAR(g.Tix, c.tix, 1e-3);
    EXPECT_NEAR(g.Tiy, c.tiy, 1e-3);
  }
}

TEST(IDLGroundPlane, StepsThatCannotBeDoneLeaveTheLaterVectors) {
  Calibration cal = camera(scratchDir());
  // Without an azimuth there is no direction, but the top point replaces G.
  const GroundPlaneResult noPose = groundPlaneConstruction(cal, person(), 1.8f, "side", 2.0f);
  EXPECT_EQ(noPose.D.getData(), std::vector<float>({0, 0, 0}));
  EXPECT_NEAR(noPose.G[1], 18.0 / 11, 1e-4);
  EXPECT_TRUE(noPose.bHead);
  EXPECT_FALSE(noPose.bFacing);
  // No world scale: the ground point only.
  const GroundPlaneResult noScale = groundPlaneConstruction(cal, person(), 1.8f, "az090", 0.0f);
  EXPECT_EQ(noScale.H.getData(), std::vector<float>({0, 0, 0}));
  EXPECT_NEAR(noScale.G[1], 0, 1e-6);
  EXPECT_FALSE(noScale.bHead);
  // A foot point above the horizon never meets the ground.
  Hypothesis sky = person();
  sky.y = 50;
  const GroundPlaneResult none = groundPlaneConstruction(cal, sky, 1.8f, "az090", 2.0f);
  EXPECT_EQ(none.G.getData(), std::vector<float>({0, 0, 0}));
  EXPECT_FALSE(none.bHead);
}

std::vector<std::string> columns(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> c;
  for (std::string v; in >> v;) c.push_back(v);
  return c;
}

TEST(IDLResults, TextLinesHave23Columns) {
  Hypothesis h;
  h.x = 100;
  h.y = 80;
  h.dScale = 1.25f;
  h.nCategory = 2;
  h.nBoxX1 = 70;
  h.nBoxY1 = 20;
  h.nBoxWidth = 60;
  h.nBoxHeight = 120;
  h.dScore = 12.5f;
  h.dScoreMDL = 3.0f;
  h.dDist = -1;
  h.dSize = -1;
  const GroundPlaneResult fresh;
  EXPECT_EQ(idlTextLine(4, 1, h, fresh.G, fresh.H, fresh.D),
            "4  1  100  80  1.25  2  70  20  60  120  12.5  3  -1  -1  0  0  0  0  0  0  0  0  0  \n");

  const std::string dir = scratchDir();
  const std::string path = dir + "/results.txt";
  Calibration cal = camera(dir);
  const GroundPlaneResult g = groundPlaneConstruction(cal, person(), 1.8f, "az090", 1.0f);
  appendIDLTextLines(path, 0, {h, person()}, [&g](const Hypothesis &) { return g; });
  appendIDLTextLines(path, 1, {h}, nullptr);
  std::istringstream in(readFile(path));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string &l : lines) EXPECT_EQ(columns(l).size(), 23u) << l;
  EXPECT_EQ(columns(lines[1])[1], "1");
  EXPECT_EQ(columns(lines[2])[0], "1");
  EXPECT_NE(columns(lines[0])[17], "0"); // H[0] from the construction

  ReportCapture capture(true);
  appendIDLTextLines(path + ".d/x.txt", 0, {h}, nullptr);
  EXPECT_NE(capture.text().find(path + ".d/x.txt"), std::string::npos);
}

TEST(IDLResults, ImageFilesOfOneImage) {
  const std::string dir = scratchDir();
  QImage view(8, 6, QImage::Format_RGB32);
  view.fill(Qt::green);
  OpGrayImage seg1(8, 6, 0.0f), seg2(8, 6, -1.0f), pfig(8, 6, 0.0f);
  seg1(2, 3) = 0.5f;
  seg2(4, 1) = 1.0f;
  pfig(1, 1) = 0.75f;
  {
    ReportCapture capture(true);
    writeIDLImageFiles(dir, "car.v1.png", true, true, view, {seg1, seg2},
                       {pfig, pfig}, {pfig, pfig}, 8, 6);
    EXPECT_EQ(capture.text(), "");
  }
  for (const char *name : {"car.v1-detect.png", "car.v1-obj1.mat", "car.v1-obj2.mat", "car.v1-scene-seg.png"})
    EXPECT_TRUE(fileExists(dir + "/" + name)) << name;
  EXPECT_FALSE(fileExists(dir + "/car.v1-obj3.mat"));
  const QImage scene(QString::fromStdString(dir + "/car.v1-scene-seg.png"));
  ASSERT_EQ(scene.size(), QSize(8, 6));
  EXPECT_EQ(qGray(scene.pixel(4, 1)), 255);
  EXPECT_EQ(qGray(scene.pixel(0, 0)), 0);

  const std::string only = scratchDir() + "/only";
  ASSERT_EQ(std::system(("mkdir -p '" + only + "'").c_str()), 0);
  writeIDLImageFiles(only, "img", true, false, view, {seg1}, {pfig}, {pfig}, 8, 6);
  EXPECT_TRUE(fileExists(only + "/img-detect.png"));
  EXPECT_FALSE(fileExists(only + "/img-obj1.mat"));
  EXPECT_FALSE(fileExists(only + "/img-scene-seg.png"));

  // Every failed write names its file.
  ReportCapture capture(true);
  writeIDLImageFiles(dir + "/missing", "img.png", true, true, view, {seg1},
                     {pfig}, {pfig}, 8, 6);
  for (const char *name : {"img-detect.png", "img-obj1.mat", "img-scene-seg.png"})
    EXPECT_NE(capture.text().find(dir + "/missing/" + name), std::string::npos) << name;
  EXPECT_NE(capture.text().find("WARNING: Result image couldn't be saved. \n"
                                "Please make sure to enter a valid destination path.\n"),
            std::string::npos);
}

} // namespace

namespace {

// Prepared images and their runs, as a side-by-side series sees them.
struct PreparedLog {
  std::mutex mutex;
  std::vector<int> prepared, run;  // image numbers in the order done
  int held = 0, mostHeld = 0;      // big images prepared and not yet run
  bool runBeforePrepared = false;
};

}  // namespace

// The images are prepared on other threads but taken in the list's order,
// each after its preparation. With a budget of 16 megapixels, images of 10
// megapixels are held one at a time, besides the one taken next (which never
// waits); the small ones pass.
TEST(IDLSeries, PreparedImagesAreTakenInOrderWithinThePixelBudget) {
  const std::string dir = scratchDir();
  QImage big(5000, 2000, QImage::Format_Grayscale8);
  big.fill(7);
  ASSERT_TRUE(big.save(QString::fromStdString(dir + "/big.png")));
  QImage small(40, 30, QImage::Format_Grayscale8);
  small.fill(7);
  ASSERT_TRUE(small.save(QString::fromStdString(dir + "/small.png")));
  const std::vector<std::string> names = {"big.png", "small.png", "big.png", "big.png",
                                          "small.png", "big.png"};
  std::string text;
  for (size_t i = 0; i < names.size(); i++)
    text += "\"" + names[i] + "\"" + (i + 1 < names.size() ? ";\n" : ".\n");
  ImgDescrList list;
  std::string error;
  ASSERT_TRUE(list.load(writeFile(dir, "list.idl", text), error)) << error;
  ASSERT_EQ(list.size(), names.size());
  PreparedLog log;
  ReportSilence quiet(true);
  const bool ok = runIDLSeries(
      list, QString::fromStdString(dir + "/"), "", "", "", false, {},
      [&](const QString &, int i, const QString &, std::vector<Hypothesis> &, ImgDescr &,
          ImgDescr &, std::string &, OutputSet &) {
        std::lock_guard<std::mutex> lock(log.mutex);
        if (std::find(log.prepared.begin(), log.prepared.end(), i) == log.prepared.end())
          log.runBeforePrepared = true;
        log.run.push_back(i);
        if (names[(size_t)i] == "big.png") log.held--;
        return SeriesImageOutcome::done;
      },
      [&](const QString &, int i) {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.prepared.push_back(i);
        if (names[(size_t)i] == "big.png") log.mostHeld = std::max(log.mostHeld, ++log.held);
      });
  EXPECT_TRUE(ok);
  EXPECT_EQ(log.run, std::vector<int>({0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(log.runBeforePrepared);
  // With one thread nothing is prepared ahead.
  if (!log.prepared.empty()) {
    EXPECT_EQ(log.prepared.size(), names.size());
    EXPECT_LE(log.mostHeld, 2);  // of four
  }
}
