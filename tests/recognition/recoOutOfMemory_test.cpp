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
  // A 12-megapixel photo: far below the size limit, far above what 300 MB
  // of address space (the program and its libraries take about 100 MB) can
  // hold for its features.
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  ASSERT_TRUE(scene.scaled(4000, 3000).save(QString::fromStdString(dir + "/big.png")));
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-q", "-det", "fish.det", "-img", "big.png", "-out", "r.idl"},
                              "ulimit -v 300000");
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("out of memory"), std::string::npos) << run.output;
  EXPECT_FALSE(fileExists(dir + "/r.idl"));
}

}  // namespace
