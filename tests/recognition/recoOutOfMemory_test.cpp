// revovav and make-detector under an address-space limit: running out of
// memory ends the run with "out of memory" and 255, and leaves no result.
#include <gtest/gtest.h>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

TEST(RecoOutOfMemory, EndsWith255AndNoResult) {
  const std::string dir = scratchDir();
  const std::string error = makeFishFixture(dir, "two");
  ASSERT_EQ(error, "");
  // Enough to load the program and its libraries (about 70 MB), not enough
  // for a recognition run on the scene.
  const ToolRun run = runTool(kRevovav, dir,
                              {"-nw", "-q", "-det", "fish.det", "-img", "scene.png", "-out", "r.idl"},
                              "ulimit -v 110000");
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("out of memory"), std::string::npos) << run.output;
  EXPECT_FALSE(fileExists(dir + "/r.idl"));
}

}  // namespace
