// The tools under hostile input and limits, end to end on the real binaries:
// every failure ends with exit status 255 and a message, and leaves no
// output file behind and every input unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

struct Case {
  std::string name;
  std::string line;     // tool and arguments; "DIR" stands for the scratch directory
  std::string message;  // expected in the output
  int status = 255;
  std::string setup = "";  // shell commands before the run (limits)
};

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Files the case may add besides the ones it starts with: none for a
// refusal, the named ones for a run that succeeds.
void runCase(const Case &c, void (*prepare)(const std::string &dir),
             const std::vector<std::string> &created = {}) {
  SCOPED_TRACE(c.name + ": " + c.line);
  const std::string dir = scratchDir(c.name);
  prepare(dir);
  const auto before = snapshot(dir);
  const ToolRun run = runLine(dir, replaced(c.line, "DIR", dir), c.setup);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(replaced(c.message, "DIR", dir)), std::string::npos) << run.output;
  auto after = snapshot(dir);
  for (const std::string &name : created) {
    EXPECT_EQ(after.count(name), 1u) << name << " missing\n" << run.output;
    after.erase(name);
  }
  EXPECT_EQ(after, before) << "files added or changed\n" << run.output;
}

// ---------------------------------------------------------------------------
// Region files that cannot be read as such.

void badRegionFiles(const std::string &dir) {
  addPhotoAndRegions(dir);
  writeFile(dir + "/empty", "");
  writeFile(dir + "/binary", std::string("\x89\x00\xff\x10 \x01\x02", 7) + std::string(200, '\xfe'));
  writeFile(dir + "/text", "dim\ncount\n1 2 3\n");
  writeFile(dir + "/nan", "nan\n3\n60 40 0.02 0 0.02\n");
  writeFile(dir + "/huge", "1e7\n3\n60 40 0.02 0 0.02\n");
  writeFile(dir + "/headonly", "0\n5\n");
}

TEST(RegionFiles, UnreadableFileIsAnError) {
  const char *tools[] = {"featcraft", "dorozuzud", "vozirozov"};
  const struct {
    const char *file, *format, *problem;
  } files[] = {
      {"empty", "-p1", "not a feature file"},
      {"binary", "-p2", "not a feature file"},
      {"text", "-p1", "not a feature file"},
      {"nan", "-p1", "not a feature file"},
      {"huge", "-p2", "not a feature file"},
      {"headonly", "-p1", "none of its 5 records could be read"},
      {"r1", "-p2", "none of its 3 records could be read"},  // format 1 read as format 2
  };
  for (const char *tool : tools)
    for (const auto &f : files)
      runCase({std::string(tool) + "_" + f.file,
               std::string(tool) + " -i a.png " + f.format + " " + f.file + " -sift -o1 out",
               std::string("error reading ") + f.file + ": " + f.problem},
              badRegionFiles);
  // The same regions, readable, give descriptors.
  for (const char *tool : {"featcraft", "dorozuzud"})
    runCase({std::string(tool) + "_good", std::string(tool) + " -i a.png -p1 r1 -sift -o1 out",
             "", 0},
            badRegionFiles, {"out"});
}

// ---------------------------------------------------------------------------
// Crafted PGM headers.

// A 64 x 64 grey pattern with blobs for the detectors to find.
std::string pattern() {
  std::string bytes;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      bytes += (char)(unsigned char)(128 + 100 * std::sin(x / 4.0) * std::cos(y / 5.0));
  return bytes;
}

void craftedHeaders(const std::string &dir) {
  const std::string pixels = pattern();
  std::string pairs;
  for (size_t i = 0; i < pixels.size(); i++) pairs += std::string{pixels[i], (char)(i * 7)};
  writeFile(dir + "/plain.pgm", "P5\n64 64\n255\n" + pixels);
  writeFile(dir + "/comments.pgm", "P5 # a\n64\n# between\n64 # after\n255 " + pixels);
  writeFile(dir + "/sixteen.pgm", "P5\n64 64\n65535\n" + pairs);
  writeFile(dir + "/overflow.pgm", "P5\n99999999999999999999 99999999999999999999\n255\n" + pixels);
  writeFile(dir + "/wraps.pgm", "P5\n8796093022224 8796095119344\n255\n" + pixels);
  writeFile(dir + "/beyond.pgm", "P5\n64 65\n255\n" + pixels);
  writeFile(dir + "/beyond16.pgm", "P5\n64 64\n1023\n" + pixels);
  writeFile(dir + "/cut.pgm", "P5\n64 64\n255");
  writeFile(dir + "/ppm.ppm", "P6\n3000000000 3000000000\n255\n" + pixels);
}

TEST(ImageHeaders, CraftedSizesAreRefusedAndValidFormsRead) {
  const struct {
    const char *file, *problem;
  } refused[] = {
      {"overflow.pgm", "invalid image size 99999999999999999999 x 99999999999999999999"},
      {"wraps.pgm", "invalid image size 8796093022224 x 8796095119344"},
      {"beyond.pgm", "is shorter than its header says"},
      {"beyond16.pgm", "is shorter than its header says"},
      {"cut.pgm", "incomplete image header"},
      {"ppm.ppm", "invalid image size 3000000000 x 3000000000"},
  };
  for (const auto &r : refused) {
    runCase({std::string("zerudiv_") + r.file, std::string("zerudiv -hesaff -i ") + r.file + " -o out",
             r.problem},
            craftedHeaders);
    runCase({std::string("featcraft_") + r.file,
             std::string("featcraft -hesaff -sift -i ") + r.file + " -o1 out",
             std::string("error reading image: ") + r.file},
            craftedHeaders);
  }
  // Comments between the header words, one blank after the maximum value
  // and 16-bit samples all give the regions of the plain 8-bit file.
  std::string regions;
  for (const char *file : {"plain.pgm", "comments.pgm", "sixteen.pgm"}) {
    const std::string dir = scratchDir(std::string("read_") + file);
    craftedHeaders(dir);
    const ToolRun run = runLine(dir, std::string("zerudiv -hesaff -i ") + file + " -o out");
    ASSERT_EQ(run.status, 0) << file << "\n" << run.output;
    const std::string found = readFile(dir + "/out");
    EXPECT_GT(found.size(), 20u) << file;
    if (regions.empty()) regions = found;
    EXPECT_EQ(found, regions) << file;
  }
}

// ---------------------------------------------------------------------------
// featcraft's smallest image.

void squares(const std::string &dir) {
  writeFile(dir + "/s15.pgm", "P5\n15 15\n255\n" + pattern().substr(0, 15 * 15));
  writeFile(dir + "/s16.pgm", "P5\n16 16\n255\n" + pattern().substr(0, 16 * 16));
}

TEST(SmallImages, RefusalNamesTheSmallestAccepted) {
  runCase({"15", "featcraft -hesaff -sift -i s15.pgm -o1 out",
           "s15.pgm of 15 x 15 pixels is too small for the detectors (at least 16 x 16 pixels)"},
          squares);
  const std::string dir = scratchDir("16");
  squares(dir);
  const ToolRun run = runLine(dir, "featcraft -hesaff -sift -i s16.pgm -o1 out");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("saving"), std::string::npos) << run.output;
}

}  // namespace
