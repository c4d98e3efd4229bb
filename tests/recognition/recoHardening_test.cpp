// make-detector and revovav under hostile input and limits, end to end on
// the real binaries: every failure ends with 255 and a message, leaves every
// input as it was and no partial or stray file behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QWidget>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <cctype>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fishFixture.h"
#include "seriesRan.h"
#include "recognition/redevad.h"
#include "recognition/startup.h"
#include "ImageContent/report.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

// A 20000 x 20000 grey PNG whose pixel data is cut after a few rows: a
// reader learns the size from the header before it decodes anything.
const std::string kHugePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x4e\x20\x00\x00"
    "\x4e\x20\x08\x00\x00\x00\x00\xc6\x1b\x19\xe5\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\x60\xa0\x0c\x00\x00\x00\x40\x00\x01\xb7\x34\x7c\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82",
    69);

// The fish fixture, made once (make-detector takes a few seconds) and
// copied into every case's directory. Its scene is cut down to the smaller
// fish and the clutter around it: the cases try the programs' handling of
// input, output and limits, which this scene shows as well as the whole one
// at a fourth of the work.
const std::string &fixtureDir() {
  static const std::string dir = [] {
    const std::string d = scratchDir("fixture");
    const std::string error = makeFishFixture(d, "two");
    if (!error.empty()) ADD_FAILURE() << error;
    const QString scene = QString::fromStdString(d + "/scene.png");
    if (!QImage(scene).copy(60, 50, 200, 160).save(scene)) ADD_FAILURE() << "cannot cut " << d;
    return d;
  }();
  return dir;
}

std::string freshCopy(const std::string &name) {
  const std::string dir = scratchDir(name);
  fs::copy(fixtureDir(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return dir;
}

// Every file under dir (relative name -> bytes; directories as "/").
std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    files[name] = e.is_regular_file() ? readFile(e.path().string()) : "/";
  }
  return files;
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Case {
  std::string name;
  std::string tool;                // kMakeDetector or kRevovav
  std::vector<std::string> args;   // "DIR" stands for the case's directory
  std::string message;             // expected in the output
  int status = 255;
  std::string setup = "";          // shell commands before the run (limits)
  std::function<void(const std::string &dir)> prepare = nullptr;
};

// Runs the case in a fresh copy of the fixture: the status and message as
// expected, and no file of the directory added, changed or removed.
void expectRefused(const Case &c) {
  SCOPED_TRACE(c.name);
  const std::string dir = freshCopy(c.name);
  if (c.prepare) c.prepare(dir);
  const auto before = snapshot(dir);
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(replaced(a, "DIR", dir));
  const ToolRun run = runTool(c.tool, dir, args, c.setup);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(replaced(c.message, "DIR", dir)), std::string::npos) << run.output;
  EXPECT_EQ(snapshot(dir), before) << "files added, changed or removed\n" << run.output;
}

// Learning with the Harris/SIFT cue: the quickest of the fish's cues, for
// the one case below that learns whole before its write is cut.
const std::vector<std::string> kTrain = {"-i", "fish.png", "-mask", "fish-mask.png", "-cue",
                                         "Harris/SIFT", "-step", "0.1"};

std::vector<std::string> train(std::vector<std::string> more) {
  std::vector<std::string> args = kTrain;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The detector file with one line replaced.
std::function<void(const std::string &)> detectorLine(const std::string &from,
                                                      const std::string &to) {
  return [from, to](const std::string &dir) {
    writeText(dir + "/fish.det", replaced(readFile(dir + "/fish.det"), from, to));
  };
}

// The occurrence file with every cluster's normaliser replaced by the text.
std::function<void(const std::string &)> everyNormaliser(const std::string &value) {
  return [value](const std::string &dir) {
    const std::string occ = dir + "/fish.det-HesAff-SIFT.occurrences";
    std::istringstream lines(readFile(occ));
    std::ostringstream out;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("cluster ", 0) == 0) line = line.substr(0, line.rfind(' ') + 1) + value;
      out << line << "\n";
    }
    writeText(occ, out.str());
  };
}

// ---------------------------------------------------------------------------
// 1. No output may be one of the run's inputs, under any spelling.

// A segmentation map of the scene's size and a default calibration beside it.
void sideFiles(const std::string &dir) {
  fs::create_directories(dir + "/maps");
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  QImage map(scene.size(), QImage::Format_Grayscale8);
  map.fill(255);
  map.save(QString::fromStdString(dir + "/maps/scene-map.png"));
  writeText(dir + "/maps/camera.default",
            "calibration\nK 100 0 50 0 100 40 0 0 1\nR 1 0 0 0 1 0 0 0 1\no 0 0 -10\nn 0 -1 0\nd -1\n");
}

TEST(RecoHardening, OutputsNeverReplaceInputs) {
  const Case cases[] = {
      {"md_image", kMakeDetector, train({"-o", "fish.png"}), "would overwrite the input"},
      {"md_mask", kMakeDetector, train({"-o", "./fish-mask.png"}),
       "would overwrite the input 'fish-mask.png'"},
      {"md_absolute", kMakeDetector, train({"-o", "DIR/fish.png"}), "would overwrite the input"},
      // A link is its target: one that leads to an input is that input.
      {"md_link", kMakeDetector, train({"-o", "mask.link"}), "would overwrite the input", 255, "",
       [](const std::string &dir) { fs::create_symlink("fish-mask.png", dir + "/mask.link"); }},
      {"rv_link", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "r.link"},
       "ERROR: Result file 'r.link' would overwrite the input 'scene.png'!", 255, "",
       [](const std::string &dir) { fs::create_symlink("scene.png", dir + "/r.link"); }},
      {"rv_image", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "scene.png"},
       "ERROR: Result file 'scene.png' would overwrite the input 'scene.png'!"},
      {"rv_detector", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "./fish.det"},
       "would overwrite the input 'fish.det'"},
      {"rv_codebook", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "fish.det-HesAff-SIFT.codebook"},
       "would overwrite the input"},
      {"rv_list", kRevovav, {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out", "list.idl"},
       "would overwrite the input 'list.idl'", 255, "",
       [](const std::string &dir) { writeText(dir + "/list.idl", "\"scene.png\".\n"); }},
      {"rv_default_result", kRevovav, {"-nw", "-q", "-det", "fish.det", "-idl", "result.idl"},
       "would overwrite the input 'result.idl'", 255, "",
       [](const std::string &dir) { writeText(dir + "/result.idl", "\"scene.png\".\n"); }},
      // The segmentation map and the calibrations beside a test image are
      // inputs of its run, whether they exist yet or not.
      {"rv_map", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "maps/scene-map.png"},
       "ERROR: Result file 'maps/scene-map.png' would overwrite the input 'maps/scene-map.png'!",
       255, "", sideFiles},
      {"rv_calibration", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "maps/camera.default"},
       "would overwrite the input 'maps/camera.default'", 255, "", sideFiles},
      {"rv_frame_calibration", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "./maps/camera.00000"},
       "would overwrite the input 'maps/camera.00000'", 255, "", sideFiles},
      {"rv_series_map", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out", "maps/scene-map.png"},
       "would overwrite the input 'maps/scene-map.png'", 255, "",
       [](const std::string &dir) {
         sideFiles(dir);
         writeText(dir + "/list.idl", "\"fish.png\";\n\"scene.png\".\n");
       }},
      // The result image of scene.png would be the list's second image.
      {"rv_detect_png", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out", "r.idl", "-odir", "."},
       "ERROR: Result file './scene-detect.png' would overwrite the input", 255, "",
       [](const std::string &dir) {
         fs::copy_file(dir + "/scene.png", dir + "/scene-detect.png");
         writeText(dir + "/list.idl", "\"scene.png\";\n\"scene-detect.png\".\n");
       }},
  };
  for (const Case &c : cases) expectRefused(c);
}

// ---------------------------------------------------------------------------
// 2. A detector's companion files belong to it alone.

TEST(RecoHardening, CompanionFilesBelongToOneDetector) {
  const std::string dir = freshCopy("companions");
  const ToolRun before = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
  ASSERT_EQ(before.status, 0) << before.output;
  const std::string codebook = readFile(dir + "/fish.det-HesAff-SIFT.codebook");
  // Another detector of the same cue in the same folder, from other scales.
  const ToolRun v2 = runTool(kMakeDetector, dir,
                             {"-i", "fish.png", "-cue", "HesAff/SIFT", "-scales", "1", "-o",
                              "fish.v2", "-category", "fish"});
  ASSERT_EQ(v2.status, 0) << v2.output;
  EXPECT_TRUE(fileExists(dir + "/fish.v2-HesAff-SIFT.codebook"));
  EXPECT_EQ(readFile(dir + "/fish.det-HesAff-SIFT.codebook"), codebook);
  const ToolRun after = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
  ASSERT_EQ(after.status, 0) << after.output;
  bool okBefore = false, okAfter = false;
  const auto listBefore = finalListing(before.output, okBefore);
  const auto listAfter = finalListing(after.output, okAfter);
  ASSERT_TRUE(okBefore && okAfter);
  ASSERT_EQ(listAfter.size(), listBefore.size());
  for (size_t i = 0; i < listBefore.size(); i++) {
    EXPECT_EQ(listAfter[i].x, listBefore[i].x);
    EXPECT_EQ(listAfter[i].y, listBefore[i].y);
  }
}

// ---------------------------------------------------------------------------
// 3. Headless failures end with 255 and leave the earlier result file alone.

void previousResult(const std::string &dir) { writeText(dir + "/prev.idl", "\"old.png\".\n"); }

TEST(RecoHardening, HeadlessFailuresEndWith255) {
  const std::vector<std::string> run = {"-nw", "-q", "-img", "scene.png", "-out", "prev.idl"};
  // Options after the run's own: a later -out wins.
  auto with = [&run](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  auto withDet = [&](std::vector<std::string> more) {
    more.insert(more.begin(), {"-det", "fish.det"});
    return with(more);
  };
  auto series = [](const std::string &list, const std::string &out) {
    return std::vector<std::string>{"-nw", "-q", "-det", "fish.det", "-idl", list, "-out", out};
  };
  auto both = [](std::function<void(const std::string &)> a,
                 std::function<void(const std::string &)> b) {
    return [a, b](const std::string &dir) {
      a(dir);
      b(dir);
    };
  };
  const Case cases[] = {
      {"det_missing", kRevovav, with({"-det", "missing.det"}),
       "ERROR: Couldn't load detector 'missing.det'!", 255, "", previousResult},
      {"det_png", kRevovav, with({"-det", "scene.png"}), "not a detector file", 255, "",
       previousResult},
      {"det_directory", kRevovav, with({"-det", "."}), "(a directory)", 255, "", previousResult},
      {"det_truncated", kRevovav, withDet({}), "missing key", 255, "",
       both(previousResult, [](const std::string &dir) {
         const std::string text = readFile(dir + "/fish.det");
         // Cut after the line that holds the middle: the later keys are missing.
         writeText(dir + "/fish.det", text.substr(0, text.find('\n', text.size() / 2) + 1));
       })},
      {"det_nan", kRevovav, withDet({}), "bad value 'nan' of 'threshold'", 255, "",
       both(previousResult, [](const std::string &dir) {
         std::string text = readFile(dir + "/fish.det");
         const size_t at = text.find("threshold=");
         text.replace(at, text.find('\n', at) - at, "threshold=nan");
         writeText(dir + "/fish.det", text);
       })},
      {"codebook_truncated", kRevovav, withDet({}), "fish.det-HesAff-SIFT.codebook", 255, "",
       both(previousResult, [](const std::string &dir) {
         const std::string book = dir + "/fish.det-HesAff-SIFT.codebook";
         const std::string text = readFile(book);
         writeText(book, text.substr(0, text.size() / 2));
       })},
      {"occurrences_nan", kRevovav, withDet({}), "fish.det-HesAff-SIFT.occurrences", 255, "",
       both(previousResult, [](const std::string &dir) {
         const std::string occ = dir + "/fish.det-HesAff-SIFT.occurrences";
         std::string text = readFile(occ);
         const size_t line = text.find('\n', text.find("cluster 0 ")) + 1;
         text.replace(line, text.find(' ', line) - line, "nan");
         writeText(occ, text);
       })},
      {"list_missing", kRevovav, series("none.idl", "prev.idl"), "Couldn't open file 'none.idl'",
       255, "", previousResult},
      {"list_directory", kRevovav, series(".", "prev.idl"), "(a directory)", 255, "",
       previousResult},
      {"list_malformed", kRevovav, series("bad.idl", "prev.idl"), "ERROR: bad.idl, line 1", 255,
       "", both(previousResult, [](const std::string &dir) {
         writeText(dir + "/bad.idl", "scene.png (1,2\n");
       })},
      {"out_missing_folder", kRevovav, withDet({"-out", "none/r.idl"}),
       "ERROR: Couldn't open file none/r.idl!", 255, "", previousResult},
      // Tests run as root, for whom every folder is writable: a path under a
      // regular file stands for a folder that cannot take the file.
      {"out_under_file", kRevovav, withDet({"-out", "fish.png/r.idl"}), "Couldn't open file", 255,
       "", previousResult},
      {"out_full", kRevovav, withDet({"-out", "/dev/full"}), "Couldn't write file /dev/full", 255,
       "", previousResult},
      {"odir_under_file", kRevovav, withDet({"-odir", "fish.png/res"}),
       "ERROR: Couldn't create result directory!", 255, "", previousResult},
      {"odir_device", kRevovav, withDet({"-odir", "/dev/full"}),
       "ERROR: Couldn't create result directory!", 255, "", previousResult},
      // Words the run cannot take: refused before anything is read.
      {"no_detector", kRevovav, run,
       "ERROR: In order to execute without GUI, you need to specify at least one detector", 255,
       "", previousResult},
      {"unknown_option", kRevovav, withDet({"-bogus"}), "ERROR: Unknown option '-bogus'!", 255,
       "", previousResult},
      {"stray_word", kRevovav, withDet({"fish.png"}), "ERROR: Unexpected argument 'fish.png'",
       255, "", previousResult},
      {"timings_two", kRevovav, withDet({"-timings", "2"}),
       "ERROR: Value '2' of -timings must be 0 or 1!", 255, "", previousResult},
      {"out_empty", kRevovav, series("list.idl", ""),
       "ERROR: Value '' of -out is not a file name!", 255, "",
       both(previousResult, [](const std::string &dir) {
         writeText(dir + "/list.idl", "\"scene.png\".\n");
       })},
      {"window_unknown_option", kRevovav, {"-det", "fish.det", "-img", "scene.png", "-out", "prev.idl", "-x"},
       "ERROR: Unknown option '-x'!", 255, "", previousResult},
  };
  for (const Case &c : cases) expectRefused(c);
  // -timings is on (1) or off (0), nothing else.
  for (const char *value : {"1.5", "nan", "abc", ""})
    expectRefused({std::string("timings_") + (*value ? value : "empty"), kRevovav,
                   withDet({"-timings", value}),
                   std::string("ERROR: Value '") + value + "' of -timings must be 0 or 1!", 255,
                   "", previousResult});
  // An option as the last word, without its value.
  for (const char *option : {"-t", "-det", "-img", "-out", "-odir", "-idl", "-timings"}) {
    expectRefused({std::string("no_value") + option, kRevovav, withDet({option}),
                   std::string("ERROR: Option ") + option + " needs a value!", 255, "",
                   previousResult});
  }
}

// Names a result list cannot hold are refused before the run.
TEST(RecoHardening, ListNamesTheFormatCannotHoldAreRefused) {
  auto named = [](const std::string &name) {
    return [name](const std::string &dir) { fs::copy_file(dir + "/scene.png", dir + "/" + name); };
  };
  const Case cases[] = {
      {"name_quote", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "a\"b.png", "-out", "r.idl"},
       "ERROR: Image name 'a\"b.png' cannot be written to a result list", 255, "", named("a\"b.png")},
      {"name_newline", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "a\nb.png", "-out", "r.idl"},
       "cannot be written to a result list (it holds a '\"' or a control character)!", 255, "",
       named("a\nb.png")},
      {"name_tab", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "a\tb.png", "-out", "r.idl"},
       "cannot be written to a result list", 255, "", named("a\tb.png")},
  };
  for (const Case &c : cases) expectRefused(c);
}

// ---------------------------------------------------------------------------
// 4. Partial files: a write cut by a full disk or a file-size limit leaves
// the earlier files whole and no temporary file behind.

TEST(RecoHardening, CutWritesLeaveEarlierFilesWhole) {
  // Blocks of 512 bytes; the signal ignored so that the limit is a write error.
  const std::string limit = "ulimit -f 40; trap '' XFSZ";
  const Case cases[] = {
      {"md_rebuild_limit", kMakeDetector, train({"-o", "fish.det", "-category", "fish"}),
       "error writing fish.det-Harris-SIFT.codebook", 255, limit},
      {"md_full", kMakeDetector, train({"-o", "/dev/full"}), "is not a regular file"},
  };
  for (const Case &c : cases) expectRefused(c);
}

// A series whose result image is cut by a file-size limit ends there with
// 255: no cut image, no temporary file and no result list are left.
TEST(RecoHardening, CutResultImageEndsTheSeries) {
  const std::string dir = freshCopy("odir_limit");
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-odir", "res"},
                              // Qt's PNG writer keeps a row buffer when libpng
                              // fails a write; leak checks (sanitizer tree) are off
                              // for this one run.
                              "ulimit -f 8; trap '' XFSZ; export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"");
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("Couldn't write file '" + std::string("res/scene-detect.png")),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fileExists(dir + "/res/scene-detect.png"));
  EXPECT_FALSE(fileExists(dir + "/result.idl"));
  for (const fs::directory_entry &e : fs::directory_iterator(dir + "/res"))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// A run whose result list is written after its image files: the result
// directory is filled, the list on /dev/full fails the run.
TEST(RecoHardening, ResultListOnAFullDevice) {
  const std::string dir = freshCopy("list_full");
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out",
                               "/dev/full", "-odir", "res"});
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("error writing /dev/full"), std::string::npos) << run.output;
  for (const fs::directory_entry &e : fs::directory_iterator(dir + "/res"))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// ---------------------------------------------------------------------------
// 5. A detector that fails to load leaves no trace in the window.

std::string finalHypotheses(std::vector<std::string> args) {
  args.insert(args.begin(), "revovav");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::unique_ptr<REDEvad> window;
  ReportCapture capture(true);
  const int status = revovavStartup((int)args.size(), argv.data(), &window);
  EXPECT_EQ(status, 0);
  const std::string text = capture.text();
  // The window and the result browsers it opened go with the run.
  window.reset();
  for (QWidget *w : QApplication::topLevelWidgets()) w->deleteLater();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const size_t at = text.rfind("Final Hypotheses:");
  return at == std::string::npos ? "" : text.substr(at, text.find("\n\n", at) - at);
}

TEST(RecoHardening, FailedDetectorLeavesNoTrace) {
  const std::string dir = freshCopy("no_trace");
  const std::string det = dir + "/fish.det", scene = dir + "/scene.png";
  const std::string alone = finalHypotheses({"-det", det, "-img", scene});
  ASSERT_NE(alone.find("mdl="), std::string::npos) << alone;
  EXPECT_EQ(finalHypotheses({"-det", det, "-det", dir + "/missing.det", "-img", scene}), alone);
  EXPECT_EQ(finalHypotheses({"-det", dir + "/missing.det", "-det", det, "-img", scene}), alone);
}

// ---------------------------------------------------------------------------
// 6. Inputs that would take unbounded time or memory are refused.

TEST(RecoHardening, UnboundedWorkIsRefused) {
  const std::vector<std::string> img = {"-nw", "-q", "-det", "fish.det", "-img", "scene.png"};
  auto with = [&img](std::vector<std::string> more) {
    std::vector<std::string> args = img;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {"maxsc_huge", kRevovav, with({"-maxsc", "1e6"}), "maximum scale above 100"},
      {"maxsc_inf", kRevovav, with({"-maxsc", "inf"}),
       "ERROR: Value 'inf' of -maxsc is not a finite number!"},
      {"minsc_nan", kRevovav, with({"-minsc", "nan"}), "ERROR: Value 'nan' of -minsc"},
      {"threshold_overflow", kRevovav, with({"-t", "1e999"}), "of -t is not a finite number"},
      {"det_scale_max", kRevovav, img, "bad value '1e6' of 'scale_max'", 255, "",
       detectorLine("scale_max=2.5", "scale_max=1e6")},
      {"det_scale_step", kRevovav, img, "bad value '1e-05' of 'scale_step'", 255, "",
       detectorLine("scale_step=0.1\n", "scale_step=1e-05\n")},
      {"occurrence_count", kRevovav, img, "the file holds at most", 255, "",
       [](const std::string &dir) {
         const std::string occ = dir + "/fish.det-HesAff-SIFT.occurrences";
         const std::string text = readFile(occ);
         const size_t cluster = text.find("cluster 0 ");
         writeText(occ, text.substr(0, cluster) + "cluster 0 100000 1\n1 0 0 0 1 1\n");
       }},
      // A file larger than its header announces is read up to the announced
      // values, not into memory whole.
      {"codebook_beyond_header", kRevovav, img, "more values than the header announces", 255, "",
       [](const std::string &dir) {
         const std::string book = dir + "/fish.det-HesAff-SIFT.codebook";
         const std::string text = readFile(book);
         std::string body = text.substr(text.find('\n', text.find('\n') + 1) + 1);
         std::ofstream out(book, std::ios::app);
         for (int i = 0; i < 40; i++) out << body;
       }},
      {"occurrences_beyond_bound", kRevovav, img, "more than 100000 occurrences", 255, "",
       [](const std::string &dir) {
         const std::string occ = dir + "/fish.det-HesAff-SIFT.occurrences";
         std::string text = readFile(occ);
         // Every cluster's occurrences 200 times over: a sound file, but
         // beyond what resampling can hold.
         std::istringstream lines(text);
         std::ostringstream out;
         std::string line, header;
         std::vector<std::string> block;
         auto flush = [&]() {
           if (header.empty()) return;
           std::istringstream h(header);
           std::string word, k, n, norm;
           h >> word >> k >> n >> norm;
           out << "cluster " << k << " " << block.size() * 200 << " " << norm << "\n";
           for (int r = 0; r < 200; r++)
             for (const std::string &b : block) out << b << "\n";
           block.clear();
         };
         for (int i = 0; std::getline(lines, line); i++) {
           if (i < 2) out << line << "\n";
           else if (line.rfind("cluster ", 0) == 0) {
             flush();
             header = line;
           } else block.push_back(line);
         }
         flush();
         writeText(occ, out.str());
       }},
      {"det_zero", kRevovav, {"-nw", "-q", "-det", "/dev/zero", "-img", "scene.png"},
       "ERROR: Couldn't load detector '/dev/zero'!"},
      {"idl_zero", kRevovav, {"-nw", "-q", "-det", "fish.det", "-idl", "/dev/zero", "-out", "r.idl"},
       "line longer than"},
      {"rv_huge_image", kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "huge.png"},
       "too large: 20000 x 20000 pixels", 255, "",
       [](const std::string &dir) { writeText(dir + "/huge.png", kHugePng); }},
      {"md_huge_image", kMakeDetector, {"-i", "huge.png", "-o", "huge.det"},
       "too large: 20000 x 20000 pixels", 255, "",
       [](const std::string &dir) { writeText(dir + "/huge.png", kHugePng); }},
      {"md_step", kMakeDetector, train({"-o", "tiny.det", "-step", "1e-6"}),
       "bad value '1e-6' for -step"},
      {"md_step_inf", kMakeDetector, train({"-o", "tiny.det", "-step", "inf"}),
       "bad value 'inf' for -step"},
      // Below R = 0.5 the codebook merges into a few clusters that match
      // every feature: 1e-38 cost 26 s and 1.5 GB on a photo.
      {"md_similarity_tiny", kMakeDetector, train({"-o", "tiny.det", "-R", "1e-38", "-resample"}),
       "bad value '1e-38' for -R"},
      {"md_similarity_low", kMakeDetector, train({"-o", "tiny.det", "-R", "0.49"}),
       "bad value '0.49' for -R"},
      // Earlier releases wrote any R strictly between 0 and 1, and such
      // detectors still load (DetectorsOfEarlierReleasesKeepLoading); the
      // ends themselves were never written.
      {"det_similarity_zero", kRevovav, img, "bad value '0' of 'cue0.similarity' (must lie above 0)",
       255, "", detectorLine("similarity=0.7\n", "similarity=0\n")},
      {"det_similarity_one", kRevovav, img, "bad value '1' of 'cue0.similarity' (must lie below 1)",
       255, "", detectorLine("similarity=0.7\n", "similarity=1\n")},
      {"det_similarity_negative", kRevovav, img,
       "bad value '-0.3' of 'cue0.similarity' (outside 0 .. 1)", 255, "",
       detectorLine("similarity=0.7\n", "similarity=-0.3\n")},
  };
  for (const Case &c : cases) expectRefused(c);
}

// A segmentation map of another size than its image is ignored, not read;
// one that cannot be read at all is said to be so.
TEST(RecoHardening, UnusableSegmentationMapsAreIgnored) {
  struct MapCase {
    std::string name;
    std::function<void(const std::string &map)> make;
    std::string message;
  };
  const MapCase cases[] = {
      {"map_size", [](const std::string &map) { writeText(map, kHugePng); },
       "is not of the image's size; ignored."},
      {"map_text", [](const std::string &map) { writeText(map, "not an image\n"); },
       "WARNING: cannot read map 'maps/scene-map.png'; ignored."},
      {"map_directory", [](const std::string &map) { fs::create_directories(map); },
       "WARNING: cannot read map 'maps/scene-map.png'; ignored."},
      // The scene's own size in the header, the pixels cut.
      {"map_cut", [](const std::string &map) {
         const std::string scene = readFile(fs::path(map).parent_path().parent_path().string() + "/scene.png");
         writeText(map, scene.substr(0, scene.size() / 2));
       },
       "WARNING: cannot read map 'maps/scene-map.png'; ignored."},
  };
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshCopy(c.name);
    fs::create_directories(dir + "/maps");
    c.make(dir + "/maps/scene-map.png");
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    bool ok = false;
    EXPECT_FALSE(finalListing(run.output, ok).empty()) << run.output;
  }
}

// ---------------------------------------------------------------------------
// 7. Detector files are read strictly, every value within the range where
// recognition is sound, and make-detector writes only what reads back.

TEST(RecoHardening, DetectorFilesAreReadStrictly) {
  const std::vector<std::string> img = {"-nw", "-q", "-det", "fish.det", "-img", "scene.png"};
  auto append = [](const std::string &line) {
    return [line](const std::string &dir) { writeText(dir + "/fish.det", readFile(dir + "/fish.det") + line); };
  };
  const Case cases[] = {
      // Accepted as positive once, it crashed the segmentation.
      {"region_factor_tiny", kRevovav, img,
       "fish.det, line 27: bad value '1e-40' of 'cue0.region_factor' (outside 0.1 .. 100)", 255, "",
       detectorLine("region_factor=3", "region_factor=1e-40")},
      {"region_factor_denormal", kRevovav, img, "bad value '1.5e-45' of 'cue0.region_factor'", 255,
       "", detectorLine("region_factor=3", "region_factor=1.5e-45")},
      {"exponent_factor_tiny", kRevovav, img, "of 'exponent_factor' (outside", 255, "",
       detectorLine("exponent_factor=1", "exponent_factor=1e-40")},
      {"unknown_key", kRevovav, img, "fish.det, line 32: unknown key 'scale_mx'", 255, "",
       append("scale_mx=1e6\n")},
      {"missing_cue_key", kRevovav, img,
       "fish.det, line 32: key 'cue1.extractor' of a cue that does not exist (cues=1)", 255, "",
       append("cue1.extractor=HesAff\n")},
      {"no_equals", kRevovav, img, "fish.det, line 32: 'scale_max' is not a key=value line", 255,
       "", append("scale_max\n")},
      {"no_cue", kRevovav, img, "fish.det, line 22: bad value '0' of 'cues'", 255, "",
       detectorLine("cues=1", "cues=0")},
      {"feature_not_the_codebooks", kRevovav, img,
       "fish.det-HesAff-SIFT.codebook, line 2: dimension 128, but the feature SURF64 of cue 0 "
       "(fish.det, line 24) has 64 values",
       255, "", detectorLine("feature=SIFT", "feature=SURF64")},
      {"codebook_dimension", kRevovav, img,
       "fish.det-HesAff-SIFT.codebook, line 2: dimension 129, but the feature SIFT", 255, "",
       [](const std::string &dir) {
         const std::string book = dir + "/fish.det-HesAff-SIFT.codebook";
         std::string text = readFile(book);
         text.replace(text.find(" 128\n"), 5, " 129\n");
         writeText(book, text);
       }},
      {"occurrence_clusters", kRevovav, img,
       "fish.det-HesAff-SIFT.occurrences, line 2: 1 clusters, but the codebook", 255, "",
       [](const std::string &dir) {
         writeText(dir + "/fish.det-HesAff-SIFT.occurrences",
                   "occurrences\n1\ncluster 0 1 1\n1 0 0 0 1 1\n");
       }},
      // Resampled votes are divided by the normaliser: 1e10 on every
      // cluster lost both fish, 1e-45 listed a false one.
      {"normaliser_huge", kRevovav, img,
       "fish.det-HesAff-SIFT.occurrences, line 3: normaliser 1e+10 outside 1e-30 .. 1e+06", 255,
       "", everyNormaliser("1e10")},
      {"normaliser_above", kRevovav, img,
       "fish.det-HesAff-SIFT.occurrences, line 3: normaliser 1100000 outside 1e-30 .. 1e+06",
       255, "", everyNormaliser("1.1e6")},
      {"normaliser_tiny", kRevovav, img,
       "fish.det-HesAff-SIFT.occurrences, line 3: normaliser 9e-31 outside 1e-30 .. 1e+06", 255,
       "", everyNormaliser("9e-31")},
      {"normaliser_denormal", kRevovav, img,
       "fish.det-HesAff-SIFT.occurrences, line 3: normaliser 1e-45 outside 1e-30 .. 1e+06", 255,
       "", everyNormaliser("1e-45")},
      // Values make-detector would write but not read back are refused first.
      {"md_q_huge", kMakeDetector, train({"-o", "fish.det", "-q", "3e38"}), "bad value '3e38' for -q"},
      {"md_q_tiny", kMakeDetector, train({"-o", "fish.det", "-q", "1e-40"}), "bad value '1e-40' for -q"},
      {"md_realheight", kMakeDetector, train({"-o", "fish.det", "-realheight", "1e-40"}),
       "bad value '1e-40' for -realheight"},
      {"md_scales_duplicate", kMakeDetector, train({"-o", "fish.det", "-scales", "1,0.8,1"}),
       "bad value '1,0.8,1' for -scales"},
      {"md_scales_many", kMakeDetector,
       train({"-o", "fish.det", "-scales", "0.5,0.6,0.7,0.8,0.9,1,1.1,1.2,1.3"}), "for -scales"},
      {"md_scales_thirty", kMakeDetector,
       train({"-o", "fish.det", "-scales", "10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,"
                                           "10,10,10,10,10,10,10,10,10,10,10,10,10"}),
       "for -scales"},
  };
  for (const Case &c : cases) expectRefused(c);
}

// A detector the release before similarity's range learnt with -R 0.3
// (SURF/SURF64 from fish_128x96.png, files as that make-detector wrote
// them). It loads with a warning about its slow searches and lists what
// that release's revovav listed in the photo and in the coloured fish.
TEST(RecoHardening, DetectorsOfEarlierReleasesKeepLoading) {
  const std::string dir = scratchDir("earlier_release");
  fs::copy(TEST_DATA_DIR "/earlier-release", dir, fs::copy_options::recursive);
  const std::string warning =
      "WARNING: fish-r03.det, line 28: the similarity 0.3 of cue 0 lies below 0.5 (the lowest "
      "make-detector -R takes): its clusters match most features, which makes searches slow\n";
  struct Search {
    std::string image, listed;
  };
  const Search searches[] = {
      {TEST_DATA_DIR "/fish_128x96.png",
       "   1. (64,48) s=0.86 box=(9,7,110x82) score=150.90 mdl=100000.00 det=0\n"},
      {TEST_DATA_DIR "/scenes/fish.png",
       "   1. (65,61) s=0.80 box=(14,23,102x77) score=199.66 mdl=131470.23 det=0\n"
       "   2. (129,124) s=0.72 box=(83,90,92x69) score=60.09 mdl=25670.53 det=0\n"
       "   3. (192,78) s=0.74 box=(145,43,95x71) score=25.21 mdl=10388.45 det=0\n"},
  };
  for (const Search &s : searches) {
    SCOPED_TRACE(s.image);
    const ToolRun run = runToolApart(kRevovav, dir, {"-nw", "-det", "fish-r03.det", "-img", s.image});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // Said once, on standard error.
    const size_t at = run.errors.find(warning);
    EXPECT_NE(at, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(warning, at + 1), std::string::npos) << run.errors;
    const std::string head = "Final Hypotheses:\n";
    const size_t list = run.output.find(head);
    ASSERT_NE(list, std::string::npos) << run.output;
    const size_t end = run.output.find("=====", list);
    EXPECT_EQ(run.output.substr(list + head.size(), end - list - head.size()), s.listed);
  }
}

// The ends of the normaliser's range load.
TEST(RecoHardening, OccurrenceNormalisersAtTheirBoundsLoad) {
  for (const char *value : {"1e-30", "1e+06"}) {
    SCOPED_TRACE(value);
    const std::string dir = freshCopy(std::string("normaliser_") + value);
    everyNormaliser(value)(dir);
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png"});
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

// -rshare is the share of the object's own resampled score that revovav's
// resampled threshold stands for. Below the least share a detector file can
// hold (its vote cap grows as the share shrinks) it is refused before
// anything is learnt, with or without -resample; without -resample a sound
// share is taken with a warning that it does not matter there.
TEST(RecoHardening, ResampledSharesAreCheckedBeforeLearning) {
  const std::string range =
      "for -rshare: the share of the object's own resampled score must lie from 4.5e-26";
  for (const bool resample : {false, true}) {
    auto with = [resample](const std::string &share) {
      std::vector<std::string> more = {"-o", "share.det", "-rshare", share};
      if (resample) more.push_back("-resample");
      return train(more);
    };
    const std::string tail = resample ? "_resampled" : "";
    const Case cases[] = {
        // Learnt whole, it failed to write: max_vote_weight 2.2e37.
        {"rshare_tiny" + tail, kMakeDetector, with("1e-38"), "bad value '1e-38' " + range},
        {"rshare_below_least" + tail, kMakeDetector, with("4.4e-26"), "bad value '4.4e-26' " + range},
        {"rshare_zero" + tail, kMakeDetector, with("0"), "bad value '0' " + range},
        {"rshare_negative" + tail, kMakeDetector, with("-0.01"), "bad value '-0.01' " + range},
        {"rshare_nan" + tail, kMakeDetector, with("nan"), "bad value 'nan' " + range},
        {"rshare_text" + tail, kMakeDetector, with("half"), "bad value 'half' " + range},
        {"rshare_large" + tail, kMakeDetector, with("1.5"), "bad value '1.5' " + range},
    };
    for (const Case &c : cases) expectRefused(c);
  }
  const std::string noEffect = "Warning: -rshare has no effect without -resample";
  struct Fine {
    std::string share;
    bool resample;
  };
  for (const Fine &f : {Fine{"4.5e-26", true}, Fine{"1", true}, Fine{"0.05", false}}) {
    SCOPED_TRACE(f.share + (f.resample ? " -resample" : ""));
    const std::string dir = freshCopy("rshare_" + f.share + (f.resample ? "_resampled" : ""));
    std::vector<std::string> more = {"-o", "share.det", "-rshare", f.share};
    if (f.resample) more.push_back("-resample");
    const ToolRun learn = runTool(kMakeDetector, dir, train(more));
    ASSERT_EQ(learn.status, 0) << learn.output;
    EXPECT_EQ(learn.output.find(noEffect) != std::string::npos, !f.resample) << learn.output;
    const ToolRun search =
        runTool(kRevovav, dir, {"-nw", "-q", "-det", "share.det", "-img", "scene.png"});
    EXPECT_EQ(search.status, 0) << search.output;
  }
}

// A flat photo has no structure: no extractor, the dense grid included,
// finds features on it.
TEST(RecoHardening, FlatObjectsHaveNoFeatures) {
  auto flat = [](const std::string &dir) {
    QImage image(100, 100, QImage::Format_Grayscale8);
    image.fill(128);
    ASSERT_TRUE(image.save(QString::fromStdString(dir + "/flat.png")));
  };
  std::vector<Case> cases;
  for (const char *feature : {"Patch", "Patch2", "SF", "SIFT", "GLOH", "Mom", "DI", "CF", "SC",
                              "Spin", "GPCA", "Patch3", "SURF64", "SURF128"})
    cases.push_back({std::string("uniform_") + feature, kMakeDetector,
                     {"-i", "flat.png", "-cue", std::string("uniform/") + feature, "-o", "flat.det"},
                     "No features found", 255, "", flat});
  cases.push_back({"HesAff_SIFT", kMakeDetector, {"-i", "flat.png", "-o", "flat.det"},
                   "No features found", 255, "", flat});
  for (const Case &c : cases) expectRefused(c);
  // The grid still samples a textured photo, and its detector finds the fish.
  const std::string dir = freshCopy("uniform_photo");
  const ToolRun run = runTool(kMakeDetector, dir,
                              {"-i", "fish.png", "-mask", "fish-mask.png", "-cue", "uniform/SIFT",
                               "-o", "grid.det"});
  ASSERT_EQ(run.status, 0) << run.output;
  const ToolRun found = runTool(kRevovav, dir, {"-nw", "-det", "grid.det", "-img", "scene.png"});
  ASSERT_EQ(found.status, 0) << found.output;
  bool ok = false;
  EXPECT_FALSE(finalListing(found.output, ok).empty()) << found.output;
}

// A photo one pixel high and 40 000 wide, turned by 10 degrees, would need
// a canvas of 280 million pixels: make-detector leaves such views out and
// ends at once, where it used to run out of memory.
TEST(RecoHardening, PhotosTooThinToTurnLeaveTheirViewsOut) {
  const std::string dir = freshCopy("thin_photo");
  QImage image(40000, 1, QImage::Format_Grayscale8);
  for (int x = 0; x < image.width(); x++) image.bits()[x] = (uchar)(x * 37 % 256);
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "/thin.png")));
  const ToolRun run = runTool(kMakeDetector, dir, {"-i", "thin.png", "-o", "thin.det"});
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("turned 10: left out, the photo is too thin for this view"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("No features found"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(dir + "/thin.det"));
}

// Several make-detector runs write one name at once, while revovav reads
// it: every run ends with a consistent set, the last one stands whole, and
// no reader ever meets one run's codebook with another's occurrences.
TEST(RecoHardening, ConcurrentWritersOfOneDetector) {
  const std::string dir = freshCopy("concurrent");
  // Different training scales give codebooks of different sizes: a mixed
  // set would not load. The Harris/SIFT cue learns the fish in a fraction
  // of the time of the Hessian cues, so the writes come while the readers
  // run.
  const std::vector<std::string> scales = {"1", "0.8,1", "1,1.25", "0.8,1,1.25"};
  std::string script = "pids=''\n";
  for (size_t i = 0; i < scales.size(); i++)
    script += "'" + kMakeDetector + "' -i fish.png -mask fish-mask.png -cue Harris/SIFT -scales " +
              scales[i] + " -o shared.det > md" + std::to_string(i) + ".txt 2>&1 & pids=\"$pids $!\"\n";
  // Readers while the writers run (the first ones may find no detector yet).
  script += "for r in 1 2 3 4 5 6; do '" + kRevovav +
            "' -nw -q -det shared.det -img fish.png > rd$r.txt 2>&1; done\n"
            "status=0; for p in $pids; do wait $p || status=1; done; exit $status\n";
  writeText(dir + "/run.sh", script);
  const ToolRun run = runTool("/bin/sh", dir, {"run.sh"});
  EXPECT_EQ(run.status, 0) << run.output;
  for (size_t i = 0; i < scales.size(); i++) {
    const std::string text = readFile(dir + "/md" + std::to_string(i) + ".txt");
    EXPECT_NE(text.find("Detector written to 'shared.det'."), std::string::npos) << text;
  }
  for (int r = 1; r <= 6; r++) {
    const std::string text = readFile(dir + "/rd" + std::to_string(r) + ".txt");
    EXPECT_EQ(text.find("clusters, but the codebook"), std::string::npos) << text;
    EXPECT_EQ(text.find("more values than"), std::string::npos) << text;
    EXPECT_EQ(text.find("file ends before"), std::string::npos) << text;
  }
  const ToolRun after = runTool(kRevovav, dir, {"-nw", "-q", "-det", "shared.det", "-img", "fish.png"});
  EXPECT_EQ(after.status, 0) << after.output;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// ---------------------------------------------------------------------------
// 8. Names the detector format cannot hold.

TEST(RecoHardening, DetectorNamesWithLineBreaksAreRefused) {
  const Case cases[] = {
      {"category_newline", kMakeDetector, train({"-o", "x.det", "-category", "fish\nscale_max=1e6"}),
       "holds a line break"},
      {"pose_return", kMakeDetector, train({"-o", "x.det", "-pose", "side\rflipped=1"}),
       "holds a line break"},
      {"category_tab", kMakeDetector, train({"-o", "x.det", "-category", "a\tb"}),
       "holds a line break or another control character"},
  };
  for (const Case &c : cases) expectRefused(c);
}

// ---------------------------------------------------------------------------
// 9. Series images whose result files would have the same names.

TEST(RecoHardening, CollidingSeriesResultsAreRefused) {
  auto twoFolders = [](const std::string &dir) {
    for (const char *d : {"/d1", "/d2"}) {
      fs::create_directories(dir + d);
      fs::copy_file(dir + "/scene.png", dir + d + "/x.png");
    }
    writeText(dir + "/list.idl", "\"d1/x.png\";\n\"d2/x.png\".\n");
  };
  const Case cases[] = {
      {"same_stem", kRevovav,
       {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out", "r.idl", "-odir", "res"},
       "ERROR: Images '", 255, "",
       [twoFolders](const std::string &dir) {
         twoFolders(dir);
         fs::create_directories(dir + "/res");
       }},
  };
  for (const Case &c : cases) expectRefused(c);
  // Without a result directory nothing collides: the list runs.
  const std::string dir = freshCopy("no_odir");
  twoFolders(dir);
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out", "r.idl"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(readFile(dir + "/r.idl").find("d2/x.png"), std::string::npos);
}

// ---------------------------------------------------------------------------
// 10. Headless runs: images that could not be read fail the run after the
// others ran, quiet runs print nothing, result lists read back from
// anywhere and hold only their own run's lines.

// The .part files left anywhere under dir.
// The result files in resDir of images s<k>.png with k >= listed: those of
// images the list leaves out.
std::vector<std::string> resultFilesOfUnlisted(const std::string &resDir, unsigned listed) {
  std::vector<std::string> found;
  if (!fs::exists(resDir)) return found;
  for (const fs::directory_entry &e : fs::directory_iterator(resDir)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 1 && name[0] == 's' && std::isdigit((unsigned char)name[1]) &&
        (unsigned)std::atoi(name.c_str() + 1) >= listed)
      found.push_back(name);
  }
  return found;
}

std::vector<std::string> temporaries(const std::string &dir) {
  std::vector<std::string> found;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".part") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

TEST(RecoHardening, UnreadableImagesFailTheRunAfterTheOthers) {
  const std::vector<std::string> det = {"-nw", "-q", "-det", "fish.det"};
  auto with = [&det](std::vector<std::string> more) {
    std::vector<std::string> args = det;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *list;       // the result list written, "" when none
    const char *listHolds;  // what it holds (never the images that could not be read)
  } cases[] = {
      {"missing_out", with({"-img", "missing.png", "-out", "r.idl"}), "r.idl", ""},
      {"missing_odir", with({"-img", "missing.png", "-odir", "res"}), "", ""},
      // The readable image of the series keeps its boxes.
      {"series", with({"-idl", "list.idl", "-out", "r.idl", "-odir", "res"}), "r.idl",
       "\"scene.png\": ("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshCopy(std::string("unread_") + c.name);
    writeText(dir + "/list.idl", "\"missing.png\";\n\"scene.png\";\n\"fish.det\".\n");
    const ToolRun run = runTool(kRevovav, dir, c.args);
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.output.find("Couldn't read image 'missing.png'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("image(s) could not be read!"), std::string::npos) << run.output;
    if (*c.list) {
      const std::string list = readFile(dir + "/" + c.list);
      EXPECT_NE(list.find(c.listHolds), std::string::npos) << list;
      EXPECT_EQ(list.find("missing.png"), std::string::npos) << list;
      EXPECT_EQ(list.find("fish.det"), std::string::npos) << list;
    }
    EXPECT_FALSE(fileExists(dir + "/result.idl"));
    EXPECT_TRUE(temporaries(dir).empty());
  }
}

// Lines of a quiet run that are neither errors nor warnings ("" when none).
// Qt's own warning about its runtime folder counts as a warning.
std::string notErrorsOrWarnings(const std::string &output) {
  std::istringstream lines(output);
  std::string line, other;
  while (std::getline(lines, line)) {
    bool allowed = line.empty();
    for (const char *prefix : {"ERROR", "WARNING", "Warning", "QStandardPaths: "})
      allowed = allowed || line.rfind(prefix, 0) == 0;
    if (!allowed) other += line + "\n";
  }
  return other;
}

// -q prints only errors and warnings, also where a run says what it does
// with files the user did not name (the default result list).
TEST(RecoHardening, QuietRunsPrintNothingButErrors) {
  const struct {
    std::string options;
    std::string written;  // a file the run makes
  } cases[] = {
      {"-idl list.idl -out r.idl -odir res", "r.idl"},
      {"-idl list.idl", "result.idl"},
      {"-idl list.idl -odir res", "res/results.txt"},
      {"-img scene.png -odir res", "res/results.txt"},
      {"-img scene.png -timings 1", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    const std::string dir = freshCopy("quiet");
    writeText(dir + "/list.idl", "\"scene.png\";\n\"fish.png\".\n");
    // Standard output alone, then everything: warnings and errors only.
    const std::string run = "'" + kRevovav + "' -nw -q -det fish.det " + c.options;
    const ToolRun out = runTool("/bin/sh", dir, {"-c", run + " 2>/dev/null"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(out.output, "");
    const ToolRun all = runTool("/bin/sh", dir, {"-c", run});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(notErrorsOrWarnings(all.output), "") << all.output;
    if (!c.written.empty()) {
      EXPECT_TRUE(fileExists(dir + "/" + c.written)) << c.written;
    }
  }
  const std::string dir = freshCopy("quiet_list");
  writeText(dir + "/list.idl", "\"scene.png\";\n\"fish.png\".\n");
  ASSERT_EQ(runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out",
                                    "r.idl"}).status, 0);
  EXPECT_NE(readFile(dir + "/r.idl").find("\"scene.png\": ("), std::string::npos);
  // Without -q the default result list is named.
  const ToolRun talkative = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-idl", "list.idl"});
  EXPECT_EQ(talkative.status, 0) << talkative.output;
  EXPECT_NE(talkative.output.find("No result file specified. Writing results to 'result.idl'..."),
            std::string::npos)
      << talkative.output;
}

TEST(RecoHardening, ResultListsReadBackFromAnywhere) {
  const std::string dir = freshCopy("read_back");
  fs::create_directories(dir + "/lists");
  fs::create_directories(dir + "/imgs");
  fs::create_directories(dir + "/res");
  fs::copy_file(dir + "/scene.png", dir + "/imgs/scene.png");
  writeText(dir + "/lists/l.idl", "\"../imgs/scene.png\".\n");
  const ToolRun first = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-idl",
                                                "lists/l.idl", "-out", "res/o.idl"});
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string written = readFile(dir + "/res/o.idl");
  EXPECT_EQ(written.find("\"../imgs/scene.png\": ("), 0u) << written;
  // Read back from its own folder and from the working folder, and again
  // from the list the second run wrote: the same boxes every time.
  const ToolRun again = runTool(kRevovav, dir + "/res", {"-nw", "-q", "-det", "../fish.det",
                                                         "-idl", "o.idl", "-out", "o2.idl"});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(readFile(dir + "/res/o2.idl"), written);
  const ToolRun third = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-idl",
                                                "res/o2.idl", "-out", "o3.idl"});
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_EQ(readFile(dir + "/o3.idl"), replaced(written, "../imgs", "imgs"));
  // An absolute image stays absolute.
  const ToolRun absolute = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-img",
                                                   dir + "/scene.png", "-out", "res/a.idl"});
  ASSERT_EQ(absolute.status, 0) << absolute.output;
  EXPECT_EQ(readFile(dir + "/res/a.idl").find("\"" + dir + "/scene.png\""), 0u);
}

// Outputs go where their names point. A chain of links is written through
// (the links stay, the file at its end gets the output); a stand-in for
// /dev/stdout (a link to /proc/self/fd/1) with standard output on a file
// gets the list in that file; a link to a missing file is refused before
// the work. A detector named by a link is written beside the link's target
// with its companion files, and a detector set cannot go to a stream.
TEST(RecoHardening, OutputsGoWhereTheirNamesPoint) {
  const std::string dir = freshCopy("links");
  writeText(dir + "/list.idl", "\"scene.png\";\n\"fish.png\".\n");
  const std::vector<std::string> series = {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl",
                                           "-out"};
  const auto withOut = [&](const std::string &out) {
    std::vector<std::string> args = series;
    args.push_back(out);
    return args;
  };
  ASSERT_EQ(runTool(kRevovav, dir, withOut("plain.idl")).status, 0);
  const std::string expected = readFile(dir + "/plain.idl");
  ASSERT_NE(expected.find("\"scene.png\""), std::string::npos) << expected;

  fs::create_directories(dir + "/store");
  writeText(dir + "/store/r.idl", "\"old.png\".\n");
  fs::create_symlink("store/r.idl", dir + "/mid.idl");
  fs::create_symlink("mid.idl", dir + "/out.idl");
  const ToolRun chain = runTool(kRevovav, dir, withOut("out.idl"));
  EXPECT_EQ(chain.status, 0) << chain.output;
  EXPECT_EQ(readFile(dir + "/store/r.idl"), expected);
  EXPECT_TRUE(fs::is_symlink(dir + "/out.idl") && fs::is_symlink(dir + "/mid.idl"));

  fs::create_symlink("/proc/self/fd/1", dir + "/stdout");
  const ToolRun stream = runTool(kRevovav, dir, withOut("stdout"), "exec >got.txt");
  EXPECT_EQ(stream.status, 0) << stream.output;
  EXPECT_EQ(readFile(dir + "/got.txt"), expected);
  EXPECT_TRUE(fs::is_symlink(dir + "/stdout"));

  fs::create_symlink("store/missing.idl", dir + "/dangling.idl");
  const ToolRun dangling = runTool(kRevovav, dir, withOut("dangling.idl"));
  EXPECT_EQ(dangling.status, 255) << dangling.output;
  EXPECT_NE(dangling.output.find("dangling.idl: symbolic link to a missing file store/missing.idl"),
            std::string::npos)
      << dangling.output;
  EXPECT_FALSE(fs::exists(dir + "/store/missing.idl"));

  const std::string detectors = dir + "/detectors";
  fs::create_directories(detectors);
  fs::copy_file(dir + "/fish.png", detectors + "/fish.png");
  fs::copy_file(dir + "/fish-mask.png", detectors + "/fish-mask.png");
  writeText(detectors + "/v1.det", "an earlier detector\n");
  fs::create_symlink("v1.det", detectors + "/current.det");
  const ToolRun learn = runTool(kMakeDetector, detectors, train({"-o", "current.det"}));
  ASSERT_EQ(learn.status, 0) << learn.output;
  EXPECT_TRUE(fs::is_symlink(detectors + "/current.det"));
  EXPECT_TRUE(fs::is_regular_file(detectors + "/v1.det"));
  EXPECT_TRUE(fs::is_regular_file(detectors + "/v1.det-Harris-SIFT.codebook"));
  EXPECT_TRUE(fs::is_regular_file(detectors + "/v1.det-Harris-SIFT.occurrences"));
  const ToolRun use = runTool(kRevovav, dir, {"-nw", "-q", "-det", "detectors/current.det",
                                              "-img", "scene.png"});
  EXPECT_EQ(use.status, 0) << use.output;

  fs::create_symlink("/proc/self/fd/1", dir + "/stdout.det");
  const ToolRun refused = runTool(kMakeDetector, dir, train({"-o", "stdout.det"}), "exec >got.txt");
  EXPECT_EQ(refused.status, 255) << refused.output;
  // Its messages went where standard output goes.
  EXPECT_NE(readFile(dir + "/got.txt").find("'stdout.det' is not a regular file"), std::string::npos)
      << readFile(dir + "/got.txt");
  EXPECT_TRUE(fs::is_symlink(dir + "/stdout.det"));
  EXPECT_FALSE(fs::exists(dir + "/stdout.det-Harris-SIFT.codebook"));
}

// A result list goes only where -out names it: one image with a result
// directory leaves result.idl of the working folder alone.
TEST(RecoHardening, NoResultListWhereNoneWasNamed) {
  const std::string dir = freshCopy("unnamed_list");
  writeText(dir + "/result.idl", "\"mine.png\".\n");
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-det", "fish.det", "-img", "scene.png", "-odir", "res"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Specified result dir, but no result file. Writing no result list..."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(dir + "/result.idl"), "\"mine.png\".\n");
  EXPECT_TRUE(fileExists(dir + "/res/scene-detect.png"));
  EXPECT_TRUE(fileExists(dir + "/res/results.txt"));
}

// Runs sharing a result directory: results.txt and the result list each
// hold exactly one run's lines, those a run alone writes.
TEST(RecoHardening, ConcurrentRunsKeepTheirOwnLines) {
  const std::string dir = freshCopy("concurrent");
  writeText(dir + "/list.idl", "\"scene.png\";\n\"fish.png\".\n");
  const std::string run = "'" + kRevovav + "' -nw -q -det fish.det -idl list.idl";
  const ToolRun alone = runTool("/bin/sh", dir, {"-c", run + " -out alone/r.idl -odir alone"});
  ASSERT_EQ(alone.status, 0) << alone.output;
  const std::string lines = readFile(dir + "/alone/results.txt");
  ASSERT_NE(lines, "");
  const ToolRun together = runTool(
      "/bin/sh", dir,
      {"-c", "for i in 1 2 3 4; do " + run + " -out od/r.idl -odir od & done; wait"});
  EXPECT_EQ(together.status, 0) << together.output;
  EXPECT_EQ(readFile(dir + "/od/results.txt"), lines);
  EXPECT_EQ(readFile(dir + "/od/r.idl"), readFile(dir + "/alone/r.idl"));
  EXPECT_TRUE(temporaries(dir).empty());
}

// Starts revovav on dir/list.idl with the result arguments, its output
// silenced, the signal at its default (one ignored by the test runner would
// stay ignored) and the worker threads as given.
pid_t startSeries(const std::string &dir, int signal, const char *threads,
                  const std::string &list, const std::string &resultDir) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int quiet = open("/dev/null", O_WRONLY);
  if (chdir(dir.c_str()) != 0 || quiet < 0) _exit(127);
  dup2(quiet, 1);
  dup2(quiet, 2);
  std::signal(signal, SIG_DFL);
  setenv("RECOGNITION_THREADS", threads, 1);
  execl(kRevovav.c_str(), "revovav", "-nw", "-q", "-det", "fish.det", "-idl", "list.idl", "-out",
        list.c_str(), "-odir", resultDir.c_str(), (char *)nullptr);
  _exit(127);
}

// Sends the child the signal at a moment the run's files are watched for:
// at every batch of inotify events that `worth` picks, the child is
// stopped, and when `ready` then says so it is signalled before it goes
// on. True when signalled; otherwise (the run ended, or no event for a
// minute) the child is killed. Either way the child is waited for, and its
// status returned in status.
bool signalWhen(int watch, pid_t child, int signal,
                const std::function<bool(const inotify_event &)> &worth,
                const std::function<bool()> &ready, int &status) {
  bool signalled = false, ended = false;
  char events[4096];
  while (!signalled && !ended) {
    pollfd pending = {watch, POLLIN, 0};
    if (poll(&pending, 1, 60000) <= 0) break;
    const ssize_t n = read(watch, events, sizeof events);
    if (n <= 0) break;
    bool picked = false;
    for (ssize_t at = 0; at < n;) {
      const inotify_event *e = reinterpret_cast<const inotify_event *>(events + at);
      picked = picked || worth(*e);
      at += (ssize_t)sizeof(inotify_event) + e->len;
    }
    if (!picked) continue;
    kill(child, SIGSTOP);
    ended = waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status);
    if (ended) break;
    signalled = ready();
    if (signalled) kill(child, signal);
    kill(child, SIGCONT);
  }
  close(watch);
  if (!signalled) kill(child, SIGKILL);
  if (!ended) waitpid(child, &status, 0);
  return signalled;
}

// A series stopped while a result file is half written and then ended by
// SIGTERM or SIGINT leaves no temporary file behind.
TEST(RecoHardening, SignalsMidSeriesLeaveNoTemporaryFile) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string dir = freshCopy("signal" + std::to_string(signal));
    std::string list;
    for (int i = 0; i < 40; i++) list += "\"scene.png\";\n";
    writeText(dir + "/list.idl", list + "\"fish.png\".\n");
    fs::create_directories(dir + "/res");
    const int watch = inotify_init();
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (dir + "/res").c_str(), IN_CREATE), 0);
    const pid_t child = startSeries(dir, signal, "1", "res/r.idl", "res");
    ASSERT_NE(child, -1);
    // Stop the run the moment a temporary file appears; when it was renamed
    // before the stop took hold, let the run go on to the next one.
    int status = 0;
    const bool caught = signalWhen(
        watch, child, signal,
        [](const inotify_event &e) {
          return e.len && std::string(e.name).find(".part") != std::string::npos;
        },
        [&dir] { return !temporaries(dir).empty(); }, status);
    ASSERT_TRUE(caught) << "no temporary file seen";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(temporaries(dir), std::vector<std::string>());
  }
}

// The images listed in dir/list.idl as s0.png, s1.png, ...: copies of the
// scene, in a fresh copy of the fixture.
std::string sceneCopies(const std::string &name, int n, std::vector<std::string> &names) {
  const std::string dir = freshCopy(name);
  names.clear();
  std::string list;
  for (int i = 0; i < n; i++) {
    names.push_back("s" + std::to_string(i) + ".png");
    fs::copy_file(dir + "/scene.png", dir + "/" + names.back());
    list += "\"" + names.back() + (i + 1 < n ? "\";\n" : "\".\n");
  }
  writeText(dir + "/list.idl", list);
  return dir;
}

// A signal in the middle of a series, at one thread and at several, leaves
// a result list that names only the images that ran, each with its boxes,
// and the same images in results.txt. The run is stopped the moment its
// list first names an image, then sent the signal.
TEST(RecoHardening, SignalsMidSeriesListOnlyTheImagesThatRan) {
  const struct {
    int signal;
    const char *threads;
  } rows[] = {{SIGTERM, "1"}, {SIGINT, "1"}, {SIGHUP, "1"}, {SIGTERM, "4"}, {SIGINT, "4"},
               {SIGTERM, "8"}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.signal) + " at " + row.threads + " threads");
    // Enough images that the list is first written (after a second) well
    // before the end.
    std::vector<std::string> names;
    const std::string dir =
        sceneCopies("ran" + std::to_string(row.signal) + "_" + row.threads, 100, names);
    const int watch = inotify_init();
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO), 0);
    const pid_t child = startSeries(dir, row.signal, row.threads, "r.idl", "res");
    ASSERT_NE(child, -1);
    int status = 0;
    const bool signalled = signalWhen(
        watch, child, row.signal,
        [](const inotify_event &e) { return e.len && std::string(e.name) == "r.idl"; },
        [&dir] { return readFile(dir + "/r.idl").find(".png") != std::string::npos; }, status);
    ASSERT_TRUE(signalled) << "the list never named an image";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << status;
    unsigned ran = 0;
    EXPECT_EQ(checkListedImagesRan(dir + "/r.idl", dir + "/res/results.txt", names, ran), "")
        << readFile(dir + "/r.idl") << readFile(dir + "/res/results.txt");
    EXPECT_GE(ran, 1u);
    EXPECT_LT(ran, names.size());
    EXPECT_EQ(resultFilesOfUnlisted(dir + "/res", ran), std::vector<std::string>());
    EXPECT_EQ(temporaries(dir), std::vector<std::string>());
  }
}

// A series killed (SIGKILL, which gives it no time to tidy up) right after
// each rename of its saves: text, list and result files, at the first and
// at a later save. Its list names only images that ran, each with its
// boxes; results.txt holds their lines and at most those of the images of
// that save beyond them, never fewer; no result file stands for an image
// the list leaves out. The killed run leaves temporaries; the next run over
// the same outputs removes them and runs whole.
TEST(RecoHardening, KilledAtEachRenameOfASeries) {
  const char *const rows[] = {"results.txt", "r.idl", "s0-detect.png", "results.txt:2",
                              "r.idl:2"};
  const std::vector<std::string> args = {"-nw", "-q", "-det", "fish.det", "-idl", "list.idl",
                                         "-out", "r.idl", "-odir", "res"};
  int rowNumber = 0;
  for (const char *row : rows) {
    SCOPED_TRACE(row);
    std::vector<std::string> names;
    const std::string dir = sceneCopies("kill" + std::to_string(rowNumber++), 48, names);
    const ToolRun killed = runTool(kRevovav, dir, args,
                                   std::string("export RECOGNITION_THREADS=2 TEST_KILL_AFTER_RENAME=") + row);
    ASSERT_TRUE(killed.status == -1 || killed.status == 128 + SIGKILL) << killed.status << killed.output;
    // The list: images that ran; the text: the lines of a run of images
    // from the first, at least the listed ones.
    ImgDescrList list;
    std::string error;
    if (fileExists(dir + "/r.idl")) {
      ASSERT_TRUE(list.load(dir + "/r.idl", error)) << error;
    }
    std::set<int> textImages;
    std::string listedLines;
    std::istringstream text(readFile(dir + "/res/results.txt"));
    for (std::string line; std::getline(text, line);) {
      const int image = std::atoi(line.c_str());
      textImages.insert(image);
      if (image < (int)list.size()) listedLines += line + "\n";
    }
    EXPECT_TRUE(textImages.empty() || *textImages.rbegin() + 1 == (int)textImages.size());
    EXPECT_GE(textImages.size(), list.size()) << "results.txt behind the list";
    writeText(dir + "/listed.txt", listedLines);
    unsigned ran = 0;
    EXPECT_EQ(checkListedImagesRan(dir + "/r.idl", dir + "/listed.txt", names, ran), "");
    EXPECT_EQ(resultFilesOfUnlisted(dir + "/res", ran), std::vector<std::string>());
    EXPECT_FALSE(temporaries(dir).empty()) << "the kill came after the last rename";
    const ToolRun next = runTool(kRevovav, dir, args, "export RECOGNITION_THREADS=2");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(temporaries(dir), std::vector<std::string>());
    EXPECT_EQ(checkListedImagesRan(dir + "/r.idl", dir + "/res/results.txt", names, ran), "");
    EXPECT_EQ(ran, names.size());
  }
}

// A result list on a FIFO or on a pipe as standard output is written once,
// whole, when the series ends: the FIFO's reader gets the list a regular
// file holds, the pipe one list (a run writing it after every image would
// block on the FIFO once its reader had the first list, and repeat it into
// the pipe).
TEST(RecoHardening, ResultListOnAFifoOrAPipeIsWrittenOnce) {
  std::vector<std::string> names;
  const std::string dir = sceneCopies("list_fifo", 4, names);
  const std::string revovav = "'" + kRevovav + "' -nw -q -det fish.det -idl list.idl -out ";
  const ToolRun regular = runTool("/bin/sh", dir, {"-c", revovav + "r.idl"});
  ASSERT_EQ(regular.status, 0) << regular.output;
  ASSERT_EQ(mkfifo((dir + "/fifo.idl").c_str(), 0600), 0);
  const ToolRun fifo = runTool(
      "/bin/sh", dir,
      {"-c", "cat fifo.idl > got.idl & timeout 60 " + revovav + "fifo.idl; s=$?; wait; exit $s"});
  EXPECT_EQ(fifo.status, 0) << fifo.output;
  EXPECT_EQ(readFile(dir + "/got.idl"), readFile(dir + "/r.idl"));
  const ToolRun piped =
      runTool("/bin/sh", dir, {"-c", revovav + "/dev/stdout | cat > piped.idl"});
  EXPECT_EQ(piped.status, 0) << piped.output;
  const std::string got = readFile(dir + "/piped.idl");
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 4) << got;
  ImgDescrList list;
  std::string error;
  ASSERT_TRUE(list.load(dir + "/piped.idl", error)) << error << got;
  EXPECT_EQ(list.size(), 4u);
}

// ---------------------------------------------------------------------------
// 11. make-detector reads what revovav reads.

// A cut JPEG is refused like a cut PNG, not filled up with grey.
TEST(RecoHardening, CutImagesAreRefused) {
  auto cut = [](const char *format, const char *name) {
    return [format, name](const std::string &dir) {
      const QString path = QString::fromStdString(dir + "/" + name);
      ASSERT_TRUE(QImage(QString::fromStdString(dir + "/fish.png")).save(path, format, 95));
      const std::string text = readFile(path.toStdString());
      writeText(path.toStdString(), text.substr(0, text.size() / 2));
    };
  };
  const Case cases[] = {
      {"md_cut_jpeg", kMakeDetector, {"-i", "cut.jpg", "-o", "cut.det"},
       "Couldn't read image 'cut.jpg'", 255, "", cut("JPEG", "cut.jpg")},
      {"md_cut_png", kMakeDetector, {"-i", "cut.png", "-o", "cut.det"},
       "Couldn't read image 'cut.png'", 255, "", cut("PNG", "cut.png")},
      {"md_cut_jpeg_mask", kMakeDetector, train({"-o", "cut.det", "-mask", "cut.jpg"}),
       "cut.jpg", 255, "", cut("JPEG", "cut.jpg")},
  };
  for (const Case &c : cases) expectRefused(c);
}

TEST(RecoHardening, MakeDetectorLearnsFromAJpegPhoto) {
  const std::string dir = freshCopy("jpeg");
  ASSERT_TRUE(QImage(QString::fromStdString(dir + "/fish.png"))
                  .save(QString::fromStdString(dir + "/fish.jpg"), "JPEG", 95));
  const ToolRun run = runTool(kMakeDetector, dir,
                              {"-i", "fish.jpg", "-mask", "fish-mask.png", "-cue", "Harris/SIFT",
                               "-o", "jpeg.det", "-category", "fish"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fileExists(dir + "/jpeg.det-Harris-SIFT.codebook"));
  const ToolRun found = runTool(kRevovav, dir, {"-nw", "-det", "jpeg.det", "-img", "fish.jpg"});
  ASSERT_EQ(found.status, 0) << found.output;
  bool ok = false;
  EXPECT_FALSE(finalListing(found.output, ok).empty()) << found.output;
}

// ---------------------------------------------------------------------------
// 12. File names are bytes: whatever name make-detector writes, revovav
// loads, whatever the locale, and an image that exists is read.

TEST(RecoHardening, NamesInAnyLanguageOrEncoding) {
  struct NameCase {
    std::string detector;  // written by make-detector, loaded by revovav
    std::string image;     // a copy of the scene
    std::string resultDir = "";  // -odir, when given
  };
  const NameCase cases[] = {
      {"日本.det", "シーン.png"},
      {"é.det", "scene.png"},
      {"dé/fish.det", "\xe9.png"},            // an image name that is not UTF-8
      {"\xe9\xe8.det", "d\xff/scene.png", "r\xe9s"},  // nor the folders' and detector's
  };
  int row = 0;
  for (const NameCase &c : cases) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string dir = freshCopy("names" + std::to_string(row++));
    for (const std::string &name : {c.detector, c.image})
      fs::create_directories(fs::path(dir + "/" + name).parent_path());
    if (c.image != "scene.png") fs::copy_file(dir + "/scene.png", dir + "/" + c.image);
    const ToolRun learn = runTool(kMakeDetector, dir, train({"-o", c.detector}),
                                  "export LANG=C.UTF-8 LC_ALL=C.UTF-8");
    ASSERT_EQ(learn.status, 0) << learn.output;
    ASSERT_TRUE(fileExists(dir + "/" + c.detector));
    for (const std::string locale : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(locale);
      const auto before = snapshot(dir);
      std::vector<std::string> args = {"-nw", "-q", "-det", c.detector, "-img", c.image, "-out", "r.idl"};
      if (!c.resultDir.empty()) args.insert(args.end(), {"-odir", c.resultDir});
      const ToolRun run = runTool(kRevovav, dir, args, "export LANG=" + locale + " LC_ALL=" + locale);
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output.find("Couldn't"), std::string::npos) << run.output;
      // The list names the image by its bytes.
      EXPECT_EQ(readFile(dir + "/r.idl").rfind("\"" + c.image + "\"", 0), 0u) << readFile(dir + "/r.idl");
      fs::remove(dir + "/r.idl");
      if (!c.resultDir.empty()) {
        EXPECT_TRUE(fileExists(dir + "/" + c.resultDir + "/scene-detect.png"));
        fs::remove_all(dir + "/" + c.resultDir);
      }
      EXPECT_EQ(snapshot(dir), before) << "files added, changed or removed\n" << run.output;
    }
  }
}

// ---------------------------------------------------------------------------
// 13. Files beside the image that are no regular file (a FIFO would block
// the run) or cannot be read are ignored with a warning; the run goes on.

TEST(RecoHardening, SideFilesThatCannotBeReadAreIgnored) {
  struct SideCase {
    std::string name;
    std::string file;  // under the case's directory
    std::function<void(const std::string &path)> make;
    std::string message;
  };
  const auto fifo = [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; };
  const auto text = [](const std::string &content) {
    return [content](const std::string &path) { writeText(path, content); };
  };
  const std::string ownWarning = "WARNING: cannot read calibration 'maps/camera.00000'; ignored.";
  const std::string defaultWarning = "WARNING: cannot read calibration 'maps/camera.default'; ignored.";
  const SideCase cases[] = {
      {"fifo_map", "maps/scene-map.png", fifo,
       "WARNING: cannot read map 'maps/scene-map.png'; ignored."},
      {"fifo_calibration", "maps/camera.00000", fifo, ownWarning},
      {"fifo_default_calibration", "maps/camera.default", fifo, defaultWarning},
      {"cut_calibration", "maps/camera.00000", text("calibration\nK 1 2\n"), ownWarning},
      {"singular_calibration", "maps/camera.default",
       text("calibration\nK 0 0 0 0 0 0 0 0 0\nR 1 0 0 0 1 0 0 0 1\no 0 0 -10\nn 0 -1 0\nd -1\n"),
       defaultWarning},
      {"directory_calibration", "maps/camera.00000",
       [](const std::string &path) { fs::create_directories(path); }, ownWarning},
  };
  for (const SideCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshCopy(c.name);
    fs::create_directories(dir + "/maps");
    c.make(dir + "/" + c.file);
    const auto before = snapshot(dir);
    // A run that waits on the FIFO ends after the time limit with 124.
    const ToolRun run = runTool("timeout", dir, {"60", kRevovav, "-nw", "-det", "fish.det", "-img", "scene.png"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error in"), std::string::npos) << run.output;
    bool ok = false;
    EXPECT_FALSE(finalListing(run.output, ok).empty()) << run.output;
    EXPECT_EQ(snapshot(dir), before) << "files added, changed or removed\n" << run.output;
  }
}

// ---------------------------------------------------------------------------
// 14. A run that waits for another program's lock on a detector's folder
// says so, then goes on when the lock is given back.

TEST(RecoHardening, AHeldDetectorFolderLockIsSaidToBeWaitedFor) {
  const Case cases[] = {
      {"lock_reader", kRevovav, {"-nw", "-q", "-det", "d/fish.det", "-img", "scene.png"}, "", 0},
      {"lock_writer", kMakeDetector, train({"-o", "d/fish.det"}), "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshCopy(c.name);
    fs::create_directories(dir + "/d");
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("fish.det", 0) == 0)
        fs::copy_file(e.path(), dir + "/d/" + e.path().filename().string());
    // The lock is taken before the tool starts and held until the tool has
    // said that it waits (at most a minute, so that a tool that never says
    // so fails instead of hanging); the holder's marker and the tool's
    // output stay outside the case's directory.
    const std::string held = dir + ".held", out = dir + ".out";
    writeText(out, "");
    std::string script =
        "flock -x d sh -c 'touch \"" + held + "\"; i=0; while [ $i -lt 600 ] && "
        "! grep -q \"waiting for the lock\" \"" + out + "\"; do sleep 0.1; i=$((i+1)); done' &\n"
        "while [ ! -e '" + held + "' ]; do sleep 0.05; done\n'" + c.tool + "'";
    for (const std::string &a : c.args) script += " '" + a + "'";
    script += " > '" + out + "' 2>&1\nstatus=$?; wait; cat '" + out + "'; exit $status\n";
    const ToolRun run = runTool("/bin/sh", dir, {"-c", script});
    fs::remove(held);
    fs::remove(out);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("WARNING: waiting for the lock on the detector folder 'd', which "
                              "another program holds..."),
              std::string::npos)
        << run.output;
  }
}

}  // namespace
