// revovav and make-detector under an address-space limit: running out of
// memory ends the run with "out of memory" and 255, and leaves no result.
#include <gtest/gtest.h>

#include <QImage>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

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
    const ToolRun run = runTool(kRevovav, dir,
                                {"-nw", "-q", "-det", "fish.det", "-img", "big.png", "-out", "r.idl"},
                                std::string("ulimit -v ") + limit);
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.output.find("out of memory"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(dir + "/r.idl"));
  }
}

// Eight worker threads fit under a limit that one thread's run fits under:
// they share the heaps instead of reserving address space for one each.
TEST(RecoOutOfMemory, ThreadsFitWhereOneThreadFits) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  for (const char *threads : {"1", "8"}) {
    const std::string setup = std::string("ulimit -v 400000; export RECOGNITION_THREADS=") + threads;
    const ToolRun det = runTool(TEST_BINARY_DIR "/recognition/make-detector/make-detector", dir,
                                {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "again.det"},
                                setup);
    EXPECT_EQ(det.status, 0) << threads << " threads: " << det.output;
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-q", "-det", "fish.det", "-img", "scene.png"},
                                setup);
    EXPECT_EQ(run.status, 0) << threads << " threads: " << run.output;
  }
}

}  // namespace
