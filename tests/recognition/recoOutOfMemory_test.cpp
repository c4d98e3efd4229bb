// revovav and make-detector under an address-space limit: running out of
// memory ends the run with "out of memory" on standard error and 255, and
// leaves no result; no run waits forever for a thread that never started.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "fishFixture.h"
#include "seriesRan.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

// The files of dir whose names start with prefix (a detector and its
// companions).
std::vector<std::string> filesStartingWith(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  return names;
}

TEST(RecoOutOfMemory, EndsWith255AndNoResult) {
  const std::string dir = scratchDir();
  const std::string error = makeFishFixture(dir, "two");
  ASSERT_EQ(error, "");
  // A 12-megapixel photo: far below the size limit, far above what 300 to
  // 420 MB of address space (the program and its libraries take about
  // 100 MB) can hold for its features. The limits run memory out at
  // different steps: at 400 MB the view images Qt could not allocate came
  // back empty and were written to.
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  ASSERT_TRUE(scene.scaled(4000, 3000).save(QString::fromStdString(dir + "/big.png")));
  for (const char *limit : {"300000", "380000", "400000", "420000"}) {
    SCOPED_TRACE(limit);
    const ToolRun run = runToolApart(kRevovav, dir,
                                     {"-nw", "-q", "-det", "fish.det", "-img", "big.png", "-out", "r.idl"},
                                     std::string("ulimit -v ") + limit);
    EXPECT_EQ(run.status, 255) << run.output << run.errors;
    EXPECT_NE(run.errors.find("\nout of memory\n"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("out of memory"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(dir + "/r.idl"));
  }
}

// Running out of memory in the middle of a series ends it with 255 and
// leaves the images before the one too big listed with their boxes and
// their lines in results.txt, and none after it: those never ran. One
// thread lists both images before it; several may end while the second is
// still being prepared, and list only what ran.
TEST(RecoOutOfMemory, SeriesListsOnlyTheImagesThatRan) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  ASSERT_TRUE(scene.scaled(4000, 3000).save(QString::fromStdString(dir + "/big.png")));
  const std::vector<std::string> names = {"s01.png", "s02.png", "big.png", "s03.png", "s04.png"};
  std::string list;
  for (const std::string &name : names) {
    if (name != "big.png") std::filesystem::copy_file(dir + "/scene.png", dir + "/" + name);
    list += "\"" + name + (name == names.back() ? "\".\n" : "\";\n");
  }
  writeFile(dir, "l.idl", list);
  const struct {
    const char *threads;
    unsigned leastRan;
  } rows[] = {{"1", 2}, {"4", 0}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.threads) + " threads");
    const std::string out = std::string("t") + row.threads;
    const ToolRun run = runToolApart(
        kRevovav, dir,
        {"-nw", "-q", "-det", "fish.det", "-idl", "l.idl", "-out", out + ".idl", "-odir", out},
        std::string("ulimit -v 400000; export RECOGNITION_THREADS=") + row.threads);
    EXPECT_EQ(run.status, 255) << run.output << run.errors;
    EXPECT_NE(run.errors.find("\nout of memory\n"), std::string::npos) << run.errors;
    unsigned ran = 0;
    EXPECT_EQ(checkListedImagesRan(dir + "/" + out + ".idl", dir + "/" + out + "/results.txt",
                                   names, ran),
              "")
        << readFile(dir + "/" + out + ".idl") << readFile(dir + "/" + out + "/results.txt")
        << run.output << run.errors;
    EXPECT_GE(ran, row.leastRan);
    EXPECT_LE(ran, 2u);
  }
}

// Eight worker threads fit under a limit that one thread's run fits under:
// they share the heaps instead of reserving address space for one each.
TEST(RecoOutOfMemory, ThreadsFitWhereOneThreadFits) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  for (const char *threads : {"1", "8"}) {
    const std::string setup = std::string("ulimit -v 400000; export RECOGNITION_THREADS=") + threads;
    const ToolRun det = runTool(kMakeDetector, dir,
                                {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "again.det"},
                                setup);
    EXPECT_EQ(det.status, 0) << threads << " threads: " << det.output;
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png"},
                                setup);
    EXPECT_EQ(run.status, 0) << threads << " threads: " << run.output;
  }
}

// More worker threads than the limit has room for stacks: the workers start
// as far as they leave room for the work.
TEST(RecoOutOfMemory, ManyThreadsUnderALimitFinish) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::string output, threads, limit;
  } cases[] = {
      {kMakeDetector, {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "many.det"}, "many.det",
       "160", "1200000"},
      {kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "many.idl"},
       "many.idl", "64", "300000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output + " at " + c.threads + " threads under " + c.limit);
    const ToolRun run = runToolApart(
        c.tool, dir, c.args, "ulimit -v " + c.limit + "; export RECOGNITION_THREADS=" + c.threads);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(fileExists(dir + "/" + c.output));
  }
}

// A series of a 0.5 and a 0.3 megapixel scene in turn under a limit that one
// thread's run fits in with room to spare (it needs about 180 MB; the
// default count of threads ended "out of memory" there, with 2 threads as
// with 8): the default finishes with one thread's result list, as the
// thread count and the images run side by side follow the room. Eight
// threads asked for may still run out, but only with 255 and "out of
// memory".
TEST(RecoOutOfMemory, DefaultThreadsFinishWhereOneThreadFits) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  std::filesystem::copy_file(TEST_DATA_DIR "/building_800x600.png", dir + "/building.png");
  writeFile(dir, "mixed.idl", "\"building.png\";\n\"scene.png\";\n\"building.png\";\n\"scene.png\".\n");
  const struct {
    std::string threads;  // RECOGNITION_THREADS, empty for the default
    bool mayRunOut;
  } rows[] = {{"1", false}, {"", false}, {"8", true}};
  std::string oneThread;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.threads.empty() ? "default threads" : r.threads + " threads");
    const std::string list = "r" + r.threads + ".idl";
    const ToolRun run = runToolApart(
        kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-idl", "mixed.idl", "-out", list},
        "ulimit -v 250000; " + (r.threads.empty() ? std::string("unset RECOGNITION_THREADS")
                                                  : "export RECOGNITION_THREADS=" + r.threads));
    if (r.mayRunOut && run.status != 0) {
      EXPECT_EQ(run.status, 255) << run.output << run.errors;
      EXPECT_NE(run.errors.find("\nout of memory\n"), std::string::npos) << run.errors;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const std::string written = readFile(dir + "/" + list);
    EXPECT_NE(written, "");
    if (oneThread.empty()) oneThread = written;
    EXPECT_EQ(written, oneThread);
  }
}

// A grey photo is converted to colour values as it is read; under limits
// that leave no room for more threads the run ends with its result or with
// "out of memory", never waiting (each run is killed after a minute).
TEST(RecoOutOfMemory, GreyPhotoUnderTightLimitsEnds) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  QImage grey(800, 600, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); y++)
    for (int x = 0; x < grey.width(); x++) grey.scanLine(y)[x] = (uchar)((x * 7 + y * 3 + x * y % 37) & 255);
  ASSERT_TRUE(grey.save(QString::fromStdString(dir + "/g.png")));
  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::string output;
  } programs[] = {
      {kMakeDetector, {"-i", "g.png", "-o", "g.det"}, "g.det"},
      {kRevovav, {"-nw", "-q", "-det", "fish.det", "-img", "g.png", "-out", "g.idl"}, "g.idl"},
  };
  for (const auto &p : programs)
    for (const char *limit : {"100000", "120000", "140000"})
      for (const char *threads : {"1", "2"}) {
        SCOPED_TRACE(p.output + " under " + limit + " at " + threads + " threads");
        std::vector<std::string> args = {"-s", "KILL", "60", p.tool};
        args.insert(args.end(), p.args.begin(), p.args.end());
        const ToolRun run =
            runToolApart("timeout", dir, args,
                         std::string("ulimit -v ") + limit + "; export RECOGNITION_THREADS=" + threads);
        if (run.status == 0) {
          EXPECT_TRUE(fileExists(dir + "/" + p.output));
        } else {
          EXPECT_EQ(run.status, 255) << run.output << run.errors;
          EXPECT_NE(run.errors.find("\nout of memory\n"), std::string::npos) << run.errors;
          EXPECT_EQ(filesStartingWith(dir, p.output), std::vector<std::string>());
        }
        for (const std::string &name : filesStartingWith(dir, p.output))
          std::filesystem::remove(dir + "/" + name);
      }
}

}  // namespace
