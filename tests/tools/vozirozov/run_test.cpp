// End-to-end runs of vozirozov's detector options on a real photo: the
// feature file named after the options reads back with finite values of the
// descriptor's dimension, -DR draws a PNG, refused combinations end with 255.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#ifdef TOOL_VOZIROZOV

namespace {

// Reads a format-1 file: dimension, count, then x y a b c and the values.
// Fails the test on anything malformed or not finite.
void checkFormat1(const std::string &path, int dimension, size_t &count) {
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  float dim = 0;
  // The dimension is read as a float and truncated, so the header may carry a decimal form.
  ASSERT_TRUE(in >> dim >> count) << path;
  EXPECT_EQ((int)dim, dimension) << path;
  ASSERT_GT(count, 0u) << path;
  std::string line;
  // Drops the rest of the count line, so the loop starts at the first record.
  std::getline(in, line);
  size_t lines = 0;
  while (std::getline(in, line)) {
    // Blank lines, such as a trailing one, are not records.
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::vector<double> values;
    double v;
    while (fields >> v) values.push_back(v);
    // eof is reached only if every token parsed as a number. A stray word stops extraction early
    // and fails this check.
    ASSERT_TRUE(fields.eof()) << path << ": " << line;
    // Five ellipse values (x y a b c) plus the descriptor: 133 for sift and 55 for spin.
    ASSERT_EQ(values.size(), 5u + dimension) << path;
    for (double x : values) ASSERT_TRUE(std::isfinite(x)) << path << ": " << line;
    // a*c - b*b > 0 makes the a b / b c matrix positive definite, so the line describes a real
    // ellipse.
    EXPECT_GT(values[2] * values[4] - values[3] * values[3], 0) << "ellipse " << line;
    lines++;
  }
  // The records present must match the count in the head.
  EXPECT_EQ(lines, count) << path;
}

}  // namespace

TEST(VozirozovRun, EveryDetectorWithSiftAndAPatchDescriptor) {
  const std::string dir = scratchDirWithPhoto("HappyFish.png", "fish.png");
  struct Detector {
    const char *option, *extension;
  } detectors[] = {{"-harlap", "harlap"},   {"-heslap", "heslap"}, {"-edgelap", "edgelap"},
                   {"-haraff", "haraff"},   {"-hesaff", "hesaff"}, {"-harhes", "harhes"},
                   {"-sedgelap", "sedgelap"}};
  struct Descriptor {
    const char *option, *extension;
    int dimension;
  } descriptors[] = {{"-sift", "sift", 128}, {"-spin", "spin", 50}};
  for (const Detector &d : detectors) {
    for (const Descriptor &e : descriptors) {
      std::vector<std::string> args = {d.option, e.option, "-i", "fish.png"};
      // Edge strengths of the 6-tap gradient stay far below the default 500.
      if (std::string(d.option) == "-edgelap") args.insert(args.end(), {"-thres", "20"});
      const ToolRun run = runTool(TOOL_VOZIROZOV, dir, args);
      // The tool names its output after the input, the detector and the descriptor, e.g.
      // fish.png.harlap.sift.
      const std::string name = std::string("fish.png.") + d.extension + "." + e.extension;
      ASSERT_EQ(run.status, 0) << name << "\n" << run.output;
      size_t count = 0;
      checkFormat1(dir + "/" + name, e.dimension, count);
      // Matches the tool's message as printed, including its spelling.
      EXPECT_NE(run.output.find("saving " + std::to_string(count) + " feaures in output file: " +
                                name),
                std::string::npos)
          << run.output;
    }
  }
}

TEST(VozirozovRun, DrawsRegionsAndWritesFormat2) {
  const std::string dir = scratchDirWithPhoto("HappyFish.png", "fish.png");
  const ToolRun run =
      runTool(TOOL_VOZIROZOV, dir, {"-hesaff", "-sift", "-i", "fish.png", "-o2", "out", "-DR"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(" interest points "), std::string::npos);
  std::ifstream png(dir + "/out.png", std::ios::binary);
  char magic[4] = {};
  ASSERT_TRUE(png.read(magic, 4));
  // Bytes 1 to 3 of a PNG signature spell PNG.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::ifstream in(dir + "/out");
  int dim = 0, count = 0;
  ASSERT_TRUE(in >> dim >> count);
  EXPECT_EQ(dim, 128);
  EXPECT_GT(count, 0);
}

TEST(VozirozovRun, DescriptorsTheDerivativeLoopCannotComputeAreRefused) {
  const std::string dir = scratchDirWithPhoto("HappyFish.png", "fish.png");
  struct Case {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{"-heslap", "-mom", "-i", "fish.png"}, true},
      {{"-harlap", "-pca", "-i", "fish.png"}, true},
      {{"-edgelap", "-mom", "-i", "fish.png"}, true},
      {{"-sedgelap", "-pca", "-i", "fish.png"}, true},
      {{"-hesaff", "-sedgelap", "-mom", "-i", "fish.png"}, true},
      {{"-hesaff", "-mom", "-i", "fish.png"}, false},
      {{"-haraff", "-pca", "-i", "fish.png"}, false},
  };
  for (const Case &c : cases) {
    const ToolRun run = runTool(TOOL_VOZIROZOV, dir, c.args);
    if (c.refused) {
      EXPECT_EQ(run.status, 255) << c.args[0] << " " << c.args[1];
      EXPECT_NE(run.output.find("-haraff or -hesaff"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << "\n" << run.output;
    }
  }
}

#endif
