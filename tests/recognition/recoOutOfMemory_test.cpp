// revovav and make-detector under an address-space limit: running out of
// memory ends the run with "out of memory" on standard error and 255, and
// leaves no result; no run waits forever for a thread that never started.
#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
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

// Runs under address-space limits that one thread's run fits in: the
// default thread count finishes there with one thread's result list, as the
// thread count and the images run side by side follow the room that the
// largest image of the run needs. A row names the images it makes (the fish
// scene scaled up), revovav's inputs and the limits; one thread must finish
// under the last limit at least (else the row shows nothing). Where one
// thread runs out too, the default may end only with 255 and "out of
// memory". Eight threads asked for may run out anywhere, with the same end.
struct LimitRow {
  std::string name;
  std::vector<std::pair<std::string, QSize>> scaled;  // images made from the scene
  std::vector<std::string> input;                      // -img NAME or -idl LIST
  std::vector<std::string> limits;                     // ulimit -v, KB
  bool eightThreads;                                   // also 8 threads asked for
};

void PrintTo(const LimitRow &row, std::ostream *out) { *out << row.name; }

class DefaultThreadsUnderALimit : public ::testing::TestWithParam<LimitRow> {};

// The ending of a run that may run out of memory; empty when it finished or
// ran out as it should.
std::string ranOutCleanly(const ToolRun &run) {
  if (run.status == 0) return "";
  if (run.status == 255 && run.errors.find("\nout of memory\n") != std::string::npos) return "";
  return "ended with " + std::to_string(run.status) + ": " + run.output + run.errors;
}

TEST_P(DefaultThreadsUnderALimit, DefaultFinishesWhereOneThreadFinishes) {
  const LimitRow &row = GetParam();
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  std::filesystem::copy_file(TEST_DATA_DIR "/building_800x600.png", dir + "/building.png");
  writeFile(dir, "mixed.idl", "\"building.png\";\n\"scene.png\";\n\"building.png\";\n\"scene.png\".\n");
  writeFile(dir, "with16.idl", "\"scene.png\";\n\"building.png\";\n\"photo16.png\";\n\"scene.png\";\n\"building.png\".\n");
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  for (const auto &image : row.scaled)
    ASSERT_TRUE(scene.scaled(image.second).save(QString::fromStdString(dir + "/" + image.first)));
  const auto run = [&](const std::string &threads, const std::string &limit) {
    std::vector<std::string> args = {"-nw", "-q", "-det", "fish.det"};
    args.insert(args.end(), row.input.begin(), row.input.end());
    args.insert(args.end(), {"-out", "r" + threads + ".idl"});
    std::filesystem::remove(dir + "/r" + threads + ".idl");
    return runToolApart(kRevovav, dir, args,
                        "ulimit -v " + limit + "; " +
                            (threads.empty() ? std::string("unset RECOGNITION_THREADS")
                                             : "export RECOGNITION_THREADS=" + threads));
  };
  for (const std::string &limit : row.limits) {
    SCOPED_TRACE("under " + limit + " KB");
    const ToolRun one = run("1", limit);
    EXPECT_EQ(ranOutCleanly(one), "");
    if (limit == row.limits.back()) {
      EXPECT_EQ(one.status, 0) << "one thread does not fit";
    }
    if (one.status != 0) continue;
    const std::string oneList = readFile(dir + "/r1.idl");
    EXPECT_NE(oneList, "");
    const ToolRun byDefault = run("", limit);
    ASSERT_EQ(byDefault.status, 0) << byDefault.output << byDefault.errors;
    EXPECT_EQ(readFile(dir + "/r.idl"), oneList);
    if (!row.eightThreads) continue;
    const ToolRun eight = run("8", limit);
    EXPECT_EQ(ranOutCleanly(eight), "");
    if (eight.status == 0) {
      EXPECT_EQ(readFile(dir + "/r8.idl"), oneList);
    }
  }
}

// A 16 megapixel photo takes about 1.05 GB at one thread, a 6000x6000 image
// 2.3 GB (beside the program's 80 MB; the latter is written uncompressed,
// which is quicker to write and read); the default ended "out of memory"
// under both limits of each at 8 threads, under the lower one at 2. A
// series of a 0.5 and a 0.3 megapixel scene in turn needs about 180 MB;
// the default ended "out of memory" under 250 MB.
INSTANTIATE_TEST_SUITE_P(
    RecoOutOfMemory, DefaultThreadsUnderALimit,
    ::testing::Values(
        LimitRow{"mixed_series", {}, {"-idl", "mixed.idl"}, {"250000"}, true},
        LimitRow{"photo_16MP", {{"photo16.png", QSize(4624, 3464)}}, {"-img", "photo16.png"},
                 {"1152000", "1203200"}, false},
        LimitRow{"photo_16MP_among_scenes", {{"photo16.png", QSize(4624, 3464)}},
                 {"-idl", "with16.idl"}, {"1152000", "1203200"}, false},
        LimitRow{"image_6000x6000", {{"square36.bmp", QSize(6000, 6000)}}, {"-img", "square36.bmp"},
                 {"2457600", "2508800"}, false}),
    [](const ::testing::TestParamInfo<LimitRow> &info) { return info.param.name; });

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
        // A worker thread whose first thread_local object finds no room for
        // the C library's record of its destructor is ended by the library
        // itself ("failed to register TLS destructor: out of memory"),
        // before any handler of the program runs. Seen once in many runs at
        // these limits with two threads; it is the library's out of memory,
        // and it must still leave no output.
        const bool libraryOutOfMemory =
            run.status == 134 &&
            run.errors.find("failed to register TLS destructor: out of memory") != std::string::npos;
        if (run.status == 0) {
          EXPECT_TRUE(fileExists(dir + "/" + p.output));
        } else if (libraryOutOfMemory) {
          EXPECT_FALSE(fileExists(dir + "/" + p.output));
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
