// Running out of memory is a message on standard error and exit status 255,
// not an abort: each tool on a 4000 x 3000 image under an address-space limit
// (ulimit -v, in KB). No output file is left. Many worker threads under a
// limit start as far as their stacks leave room for the work.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scratch.h"

namespace {

void bigImageAndRegions(const std::string &dir) {
  addPhotoAndRegions(dir);
  std::mt19937 random(7);
  std::string pixels(4000 * 3000, '\0');
  for (char &p : pixels) p = (char)(random() & 0xff);
  writeFile(dir + "/big.pgm", "P5\n4000 3000\n255\n" + pixels);
}

TEST(OutOfMemory, MessageAnd255) {
  const struct {
    std::string line, limit;
  } cases[] = {
      {"zerudiv -hesaff -i big.pgm -o out", "200000"},
      {"zerudiv -hesaff -i big.pgm -o2 out -DR", "200000"},
      {"featcraft -i big.pgm -hesaff -sift -o1 out", "300000"},
      {"dorozuzud -i big.pgm -p1 r1 -sift -o1 out", "60000"},
      {"vozirozov -i big.pgm -p1 r1 -sift -o1 out", "60000"},
  };
  const std::string dir = scratchDir("big");
  bigImageAndRegions(dir);
  const auto before = snapshot(dir);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const ToolRun run = runLineApart(dir, c.line, "ulimit -v " + c.limit);
    EXPECT_EQ(run.status, 255) << run.output << run.errors;
    EXPECT_NE(run.errors.find("\nout of memory\n"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("out of memory"), std::string::npos) << run.output;
    EXPECT_EQ(snapshot(dir), before) << "files added or changed\n" << run.output;
  }
}

TEST(OutOfMemory, ManyThreadsUnderALimitFinish) {
  const struct {
    std::string line, threads, limit;
  } cases[] = {
      // 160 stacks alone would take more than the limit.
      {"featcraft -i b.png -hesaff -sift -o1 out", "160", "1200000"},
      {"zerudiv -hesaff -i b.png -o out", "160", "1200000"},
      {"featcraft -i b.png -hesaff -sift -o1 out", "64", "300000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line + " at " + c.threads + " threads under " + c.limit);
    const std::string dir = scratchDir("threads");
    writeFile(dir + "/b.png", readFile(TEST_DATA_DIR "/building_800x600.png"));
    const ToolRun run = runLineApart(
        dir, c.line, "ulimit -v " + c.limit + "; export RECOGNITION_THREADS=" + c.threads);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(fileExists(dir + "/out"));
  }
}

}  // namespace
