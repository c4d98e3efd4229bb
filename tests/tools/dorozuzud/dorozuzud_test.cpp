// End-to-end runs of the dorozuzud binary on zerudiv's -hesaff regions of a
// real photo.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doroRun.h"
#include "features/featureFiles.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// kSwitches and kLengths are parallel arrays of 10 entries: switch k writes kLengths[k] values per
// region, e.g. "sift" 128 and "cc" 81, so both arrays must keep the same order and the first
// test's loop bound of 10.
const char *const kSwitches[] = {"stf", "sift", "gloh", "mom", "dinv",
                                 "cf",  "sc",   "spin", "pca", "cc"};
const int kLengths[] = {14, 128, 128, 20, 12, 15, 36, 50, 36, 81};

// A directory holding the photo a.png, its -hesaff regions in format 1
// (a.hesaff) and in format 2 (a.hesaff2).
class Dorozuzud : public ::testing::Test {
 protected:
  // Every test starts in a fresh scratch directory; a failed ASSERT here skips the test body, and
  // more than 50 regions are required so that the per-region comparisons have enough data.
  void SetUp() override {
    dir = scratchDir();
    fs::copy_file(TEST_DATA_DIR "/HappyFish.png", dir + "/a.png");
    ASSERT_EQ(runZerudiv(dir, {"-hesaff", "-i", "a.png", "-o", "a.hesaff"}).status, 0);
    ASSERT_EQ(runZerudiv(dir, {"-hesaff", "-i", "a.png", "-o2", "a.hesaff2"}).status, 0);
    // The second argument is the number of leading values per record: 5 for format 1 here and 12
    // for format 2 below, matching the 5- and 12-number lines written by addPhotoAndRegions.
    regions = readFeatureFile(dir + "/a.hesaff", 5);
    ASSERT_TRUE(regions.ok) << regions.problem;
    ASSERT_GT(regions.count, 50);
  }
  ToolRun run(const std::vector<std::string> &args) { return runDorozuzud(dir, args); }
  std::string path(const std::string &name) const { return dir + "/" + name; }

  std::string dir;
  FeatureFile regions;
};

TEST_F(Dorozuzud, EverySwitchWritesItsDimensionWithFiniteValues) {
  for (int k = 0; k < 10; ++k) {
    const std::string sw = kSwitches[k];
    // Without -o1 or -o2 the output is named after the region file plus "." and the switch, as the
    // expected "output file:" line shows.
    const ToolRun r = run({"-i", "a.png", "-p1", "a.hesaff", "-" + sw});
    ASSERT_EQ(r.status, 0) << sw << "\n" << r.output;
    EXPECT_NE(r.output.find("computing descriptors in image a.png for points in a.hesaff...\n"),
              std::string::npos);
    EXPECT_NE(r.output.find("output file: a.hesaff." + sw + "\n"), std::string::npos) << sw;
    // " of N", with N the region count from SetUp, shows the progress counter ran against the full
    // list.
    EXPECT_NE(r.output.find(" of " + std::to_string(regions.count)), std::string::npos) << sw;
    EXPECT_NE(r.output.find("\ntime "), std::string::npos) << sw;
    const FeatureFile f = readFeatureFile(path("a.hesaff." + sw), 5);
    ASSERT_TRUE(f.ok) << sw << ": " << f.problem;
    EXPECT_EQ(f.length, kLengths[k]) << sw;
    // Every zerudiv region has a sound window: none is dropped, and the
    // ellipses are written back where they were read.
    ASSERT_EQ(f.count, regions.count) << sw;
    for (long i = 0; i < f.count; ++i)
      for (int v = 0; v < 5; ++v)
        EXPECT_NEAR(f.records[i][v], regions.records[i][v], 1e-3 * (1 + std::fabs(regions.records[i][v])))
            << sw << " record " << i;
  }
}

TEST_F(Dorozuzud, BothFormatsReadBack) {
  // The format-2 regions are described once into each output format, so the two files can be
  // compared record by record.
  ASSERT_EQ(run({"-i", "a.png", "-p2", "a.hesaff2", "-sift", "-o2", "out2"}).status, 0);
  ASSERT_EQ(run({"-i", "a.png", "-p2", "a.hesaff2", "-sift", "-o1", "out1"}).status, 0);
  const FeatureFile f2 = readFeatureFile(path("out2"), 12);
  const FeatureFile f1 = readFeatureFile(path("out1"), 5);
  ASSERT_TRUE(f2.ok) << f2.problem;
  ASSERT_TRUE(f1.ok) << f1.problem;
  EXPECT_EQ(f2.length, 128);
  EXPECT_EQ(f2.count, regions.count);
  EXPECT_EQ(f1.count, regions.count);

  FeatureList a, b;
  // loadCorners is called with 0 on the format-2 file and with 1 on the format-1 file; it
  // allocates the records that deleteCorners releases at the end.
  loadCorners(path("out2").c_str(), a, 0);
  loadCorners(path("out1").c_str(), b, 1);
  ASSERT_EQ((long)a.size(), f2.count);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->size, 128);
    EXPECT_EQ(b[i]->size, 128);
    // The scale may differ by 0.1% between the two files, but every descriptor value must be
    // exactly equal whichever format wrote it.
    EXPECT_NEAR(a[i]->cornerScale, b[i]->cornerScale, 1e-3 * a[i]->cornerScale);
    for (int k = 0; k < 128; ++k) EXPECT_EQ(a[i]->vec[k], b[i]->vec[k]);
  }
  deleteCorners(a);
  deleteCorners(b);
}

TEST_F(Dorozuzud, OutputNaming) {
  // Two switches: both computed, the last one written under its extension.
  ASSERT_EQ(run({"-i", "a.png", "-p1", "a.hesaff", "-sift", "-gloh"}).status, 0);
  // Both descriptors are computed, but only the last switch's file is written, so no a.hesaff.sift
  // exists.
  EXPECT_FALSE(fs::exists(path("a.hesaff.sift")));
  const FeatureFile gloh = readFeatureFile(path("a.hesaff.gloh"), 5);
  ASSERT_TRUE(gloh.ok) << gloh.problem;
  EXPECT_EQ(gloh.length, 128);

  // -o2 before or after the switch: the named file in format 2.
  for (const auto &args : std::vector<std::vector<std::string> >{
           {"-i", "a.png", "-p1", "a.hesaff", "-sift", "-o2", "out"},
           {"-o2", "out", "-i", "a.png", "-p1", "a.hesaff", "-sift"}}) {
    // The file is removed before each variant so that output left by the first run cannot satisfy
    // the check for the second.
    fs::remove(path("out"));
    ASSERT_EQ(run(args).status, 0);
    const FeatureFile f = readFeatureFile(path("out"), 12);
    EXPECT_TRUE(f.ok) << f.problem;
    EXPECT_EQ(f.length, 128);
  }

  // -DR -o1 out: PNG data in out.pgm.
  const ToolRun drawn = run({"-i", "a.png", "-p1", "a.hesaff", "-cc", "-DR", "-o1", "drawn"});
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_NE(drawn.output.find("drawing points in: drawn.pgm\n"), std::string::npos);
  // The drawing is named by appending ".pgm" to the -o1 name, yet its first 8 bytes must be the
  // PNG signature.
  EXPECT_EQ(readFile(path("drawn.pgm")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(readFeatureFile(path("drawn"), 5).ok);

  // A value equal to an option name also acts as that option.
  ASSERT_EQ(run({"-i", "a.png", "-p1", "a.hesaff", "-spin", "-o1", "-DR"}).status, 0);
  EXPECT_TRUE(readFeatureFile(path("-DR"), 5).ok);
  EXPECT_TRUE(fs::exists(path("-DR.pgm")));

  // -c with any number leaves the drawing as it is; -noangle twice is once.
  ASSERT_EQ(run({"-i", "a.png", "-p1", "a.hesaff", "-cc", "-DR", "-o1", "grey", "-c", "17"}).status, 0);
  // -c 17 must leave grey.pgm byte for byte equal to drawn.pgm from the earlier -cc -DR run.
  EXPECT_EQ(readFile(path("grey.pgm")), readFile(path("drawn.pgm")));
  ASSERT_EQ(run({"-i", "a.png", "-p1", "a.hesaff", "-noangle", "-sift", "-o1", "n1"}).status, 0);
  ASSERT_EQ(run({"-noangle", "-i", "a.png", "-p1", "a.hesaff", "-noangle", "-sift", "-o1", "n2"}).status, 0);
  EXPECT_EQ(readFile(path("n1")), readFile(path("n2")));
  EXPECT_NE(readFile(path("n1")), readFile(path("out")));
}

TEST_F(Dorozuzud, UsageText) {
  const ToolRun r = run({});
  // With no arguments the tool prints its usage and exits with status 255; the strings must match
  // the tool's text exactly, including its spelling.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output.substr(0, 47), "Options:\n     -stf  - steerable filters \n     -");
  EXPECT_NE(r.output.find("     -noangle - computes rotation variant descriptors (no rotation "
                          "esimation)\n     -DR - draws regions in out.desc.pgm\n"),
            std::string::npos);
  EXPECT_NE(r.output.find(" -stf -i image.pgm -p1 image.pgm.points -DR \n\n file format 1:\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("desc_vector_dimension\n\ndistance=(descA_1-descB_1)^2+...+"),
            std::string::npos);
}

TEST_F(Dorozuzud, RefusalsExitWith255AndWriteNothing) {
  // Fixtures for the refusals: a directory, an empty image file, and a copy of the regions saved
  // under a .pgm name.
  fs::create_directory(path("adir"));
  std::ofstream(path("empty.png")).close();
  std::ofstream(path("r.pgm")) << readFile(path("a.hesaff"));
  // Each case gives the arguments and a substring the output must contain, usually the option or
  // file name being refused.
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-i", "a.png", "-p1", "a.hesaff"}, "no input file or descriptor not specified."},
      {{"-i", "a.png", "-sift"}, "no input file or descriptor not specified."},
      {{"-p1", "a.hesaff", "-sift"}, "no input file or descriptor not specified."},
      {{"-sift", "-p1", "a.hesaff", "-i"}, "-i"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o1"}, "-o1"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-c"}, "-c"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-c", "grey"}, "-c"},
      {{"-sift", "-i", "missing.png", "-p1", "a.hesaff", "-o1", "o"}, "missing.png"},
      {{"-sift", "-i", "empty.png", "-p1", "a.hesaff", "-o1", "o"}, "empty.png"},
      {{"-sift", "-i", "a.png", "-p1", "missing.hesaff", "-o1", "o"}, "missing.hesaff"},
      {{"-sift", "-i", "a.png", "-p1", "adir", "-o1", "o"}, "adir"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o1", "a.png"}, "a.png"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o2", "a.hesaff"}, "a.hesaff"},
      {{"-sift", "-i", "a.png", "-p1", "r.pgm", "-o1", "r", "-DR"}, "r.pgm"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o1", "adir"}, "adir"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o1", "nodir/o"}, "nodir/o"},
      {{"-sift", "-i", "a.png", "-p1", "a.hesaff", "-o1", "o", "-DR", "-c", "x"}, "-c"},
  };
  const std::string image = readFile(path("a.png")), regionsText = readFile(path("a.hesaff"));
  for (const auto &k : cases) {
    std::string joined;
    for (const std::string &a : k.args) joined += a + " ";
    const ToolRun r = run(k.args);
    EXPECT_EQ(r.status, 255) << joined << "\n" << r.output;
    EXPECT_NE(r.output.find(k.message), std::string::npos) << joined << "\n" << r.output;
    // No refused run may leave the output name o or its drawing o.pgm behind.
    EXPECT_FALSE(fs::exists(path("o"))) << joined;
    EXPECT_FALSE(fs::exists(path("o.pgm"))) << joined;
  }
  // After all the refusals the inputs are unchanged and adir is still a directory, not replaced by
  // an output.
  EXPECT_EQ(readFile(path("a.png")), image);
  EXPECT_EQ(readFile(path("a.hesaff")), regionsText);
  EXPECT_TRUE(fs::is_directory(path("adir")));
}

TEST_F(Dorozuzud, EmptyRegionFileRunsThrough) {
  // A two-line header with a region count of 0 and no records follows.
  std::ofstream(path("none")) << "1\n0\n";
  const ToolRun r = run({"-i", "a.png", "-p1", "none", "-sift", "-o1", "o"});
  EXPECT_EQ(r.status, 0) << r.output;
  // Zero regions still give status 0, a progress line with count 0, and a readable output file
  // with no records.
  EXPECT_NE(r.output.find(" descriptors nb 0"), std::string::npos) << r.output;
  const FeatureFile f = readFeatureFile(path("o"), 5);
  EXPECT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.count, 0);
}

}  // namespace
