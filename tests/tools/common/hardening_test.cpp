// The tools under hostile input and limits, end to end on the real binaries:
// every failure ends with exit status 255 and a message, and leaves no
// output file behind and every input unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include "scratch.h"

namespace fs = std::filesystem;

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
// refusal, the named ones for a run that succeeds. Returns the case's
// directory.
std::string runCase(const Case &c, void (*prepare)(const std::string &dir),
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
  return dir;
}

// ---------------------------------------------------------------------------
// Write failures: a full device, a file-size limit (with SIGXFSZ ignored, so
// that writes fail instead of killing the tool) and a libpng write error.

void photoAndRegions(const std::string &dir) { addPhotoAndRegions(dir); }

TEST(WriteFailures, EndWith255AndLeaveNoFile) {
  // The tools run under /bin/sh, whose ulimit -f counts blocks of 512 bytes.
  const std::string limit512 = "ulimit -f 1; trap '' XFSZ";
  const std::string limit2k = "ulimit -f 4; trap '' XFSZ";
  const Case cases[] = {
      {"featcraft_full", "featcraft -i a.png -hesaff -sift -o1 /dev/full", "error writing /dev/full"},
      {"zerudiv_full", "zerudiv -hesaff -i a.png -o /dev/full", "error writing /dev/full"},
      {"zerudiv_full_o2", "zerudiv -hesaff -i a.png -o2 /dev/full", "error writing /dev/full"},
      {"dorozuzud_full", "dorozuzud -i a.png -p1 r1 -sift -o1 /dev/full", "error writing /dev/full"},
      {"vozirozov_full", "vozirozov -i a.png -p1 r1 -sift -o1 /dev/full", "error writing /dev/full"},
      {"featcraft_limit", "featcraft -i a.png -hesaff -sift -o1 out", "error writing out", 255,
       limit2k},
      {"zerudiv_limit_o2", "zerudiv -hesaff -i a.png -o2 out", "error writing out", 255, limit512},
      {"zerudiv_limit_o1", "zerudiv -hesaff -i a.png -o out", "error writing out", 255, limit512},
      {"dorozuzud_limit", "dorozuzud -i a.png -p1 r1 -sift -o1 out", "error writing out", 255,
       limit512},
  };
  for (const Case &c : cases) runCase(c, photoAndRegions);
  // The region file fits under 3 KB, the drawing does not: libpng's write
  // error ends the run with 255, and the region file goes with the drawing.
  runCase({"zerudiv_png", "zerudiv -hesaff -i a.png -o out -DR", "error writing out.png", 255,
           "ulimit -f 6; trap '' XFSZ"},
          photoAndRegions);
  // Writing to /dev/null succeeds: the stream, not the file size, is checked.
  runCase({"zerudiv_null", "zerudiv -hesaff -i a.png -o2 /dev/null", "output file: /dev/null", 0},
          photoAndRegions);
  runCase({"featcraft_null", "featcraft -i a.png -hesaff -sift -o1 /dev/null",
           "feaures in output file: /dev/null", 0},
          photoAndRegions);
}

// Under a file-size limit with the signal at its default, which would kill
// the process, the tools still end with 255 and leave no file: they ignore
// the signal, so that the write fails instead.
TEST(WriteFailures, FileSizeLimitWithTheDefaultSignal) {
  const Case cases[] = {
      {"zerudiv_o1", "zerudiv -hesaff -i a.png -o out", "error writing out", 255, "ulimit -f 1"},
      {"zerudiv_o2", "zerudiv -hesaff -i a.png -o2 out", "error writing out", 255, "ulimit -f 1"},
      {"featcraft", "featcraft -i a.png -hesaff -sift -o1 out", "error writing out", 255,
       "ulimit -f 4"},
      {"dorozuzud", "dorozuzud -i a.png -p1 r1 -sift -o2 out", "error writing out", 255,
       "ulimit -f 1"},
      {"vozirozov", "vozirozov -i a.png -hesaff -sift -o2 out", "error writing out", 255,
       "ulimit -f 4"},
  };
  for (const Case &c : cases) runCase(c, photoAndRegions);
}

// Files of an earlier run, which a failed run leaves as they were.
void photoRegionsAndEarlierOutputs(const std::string &dir) {
  addPhotoAndRegions(dir);
  writeFile(dir + "/out", "earlier result\n");
  writeFile(dir + "/out.png", "earlier drawing\n");
  writeFile(dir + "/out.pgm", "earlier drawing\n");
}

// The feature file fits under the limit, its drawing does not: the run
// ends with 255 and keeps neither new file, with or without the signal
// ignored, whether earlier files stood under the names or not.
TEST(WriteFailures, FailedDrawingTakesTheFeatureFileWithIt) {
  const std::string lines[] = {
      "zerudiv -hesaff -i a.png -o out -DR",
      "featcraft -i a.png -p1 r1 -sift -o1 out -DR",
      "dorozuzud -i a.png -p1 r1 -sift -o1 out -DR",
      "vozirozov -i a.png -p1 r1 -sift -o1 out -DR",
  };
  for (const std::string &line : lines) {
    const std::string tool = line.substr(0, line.find(' '));
    const std::string drawing = tool == "dorozuzud" ? "out.pgm" : "out.png";
    for (const char *signal : {"", "; trap '' XFSZ"}) {
      const std::string setup = std::string("ulimit -f 6") + signal;
      const std::string name = tool + (signal[0] ? "_ignored" : "_default");
      runCase({name, line, "error writing " + drawing, 255, setup}, photoAndRegions);
      runCase({name + "_earlier", line, "error writing " + drawing, 255, setup},
              photoRegionsAndEarlierOutputs);
    }
  }
}

// An earlier output survives a failed run whole.
TEST(WriteFailures, EarlierOutputStaysAsItWas) {
  const std::string dir = scratchDir("earlier");
  addPhotoAndRegions(dir);
  writeFile(dir + "/out", "earlier result\n");
  const ToolRun run =
      runLine(dir, "featcraft -i a.png -hesaff -sift -o1 out", "ulimit -f 4; trap '' XFSZ");
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_EQ(readFile(dir + "/out"), "earlier result\n");
  EXPECT_EQ(snapshot(dir).size(), 4u);  // a.png, r1, r2, out: no temporary file
}

// ---------------------------------------------------------------------------
// Outputs that cannot be written are found before the work: the same
// message as a failed write, nothing computed and nothing left behind.

// The line each tool prints once the work is done, just before it writes.
std::string writingLine(const std::string &tool) {
  return tool == "featcraft" || tool == "vozirozov" ? "saving " : "output file: ";
}

struct UnwritableRow {
  std::string line;     // "OUT" stands for the output's name
  std::string message;  // "OUT" likewise
};

const UnwritableRow kUnwritableRows[] = {
    {"featcraft -i a.png -hesaff -sift -o1 OUT", "error opening OUT\n"},
    {"featcraft -i a.png -hesaff -sift -o1 OUT -DR", "error opening OUT\n"},
    {"zerudiv -hesaff -i a.png -o OUT", "error opening: OUT\n"},
    {"zerudiv -hesaff -i a.png -o2 OUT -DR", "error opening OUT\n"},
    {"dorozuzud -i a.png -p1 r1 -sift -o1 OUT", "error opening OUT\n"},
    {"vozirozov -i a.png -hesaff -sift -o2 OUT", "error opening OUT\n"},
    {"vozirozov -i a.png -p1 r1 -sift -o1 OUT -DR", "error opening OUT\n"},
};

void expectRefusedBeforeTheWork(const ToolRun &run, const std::string &line,
                                const std::string &message) {
  const std::string tool = line.substr(0, line.find(' '));
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(writingLine(tool)), std::string::npos) << "computed\n" << run.output;
  EXPECT_EQ(run.output.find("detector..."), std::string::npos) << "computed\n" << run.output;
}

// A folder that takes no new file whatever the user's rights: /proc. The
// old check, by permission bits, let root through to a failure at the end.
TEST(UnwritableOutputs, FolderThatTakesNoFile) {
  for (const UnwritableRow &row : kUnwritableRows) {
    const std::string line = replaced(row.line, "OUT", "/proc/out");
    SCOPED_TRACE(line);
    const std::string dir = scratchDir("proc");
    addPhotoAndRegions(dir);
    const auto before = snapshot(dir);
    expectRefusedBeforeTheWork(runLine(dir, line), line, replaced(row.message, "OUT", "/proc/out"));
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_FALSE(fileExists("/proc/out"));
  }
}

// A writable file in a folder that is not writable: it cannot be replaced
// through a new file beside it. Run as an ordinary user (nobody) when the
// tests run as root, for whom permission bits do not hold.
TEST(UnwritableOutputs, WritableFileInAReadOnlyFolder) {
  const bool root = geteuid() == 0;
  std::vector<std::string> prefix;
  if (root) {
    if (!fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
    prefix = {"--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  auto run = [&](const std::string &dir, const std::string &line) {
    std::vector<std::string> args = prefix;
    std::istringstream words(line);
    std::string word;
    words >> word;
    args.push_back(toolPath(word));
    while (words >> word) args.push_back(word);
    if (!root) {
      const std::string tool = args.front();
      args.erase(args.begin());
      return runTool(tool, dir, args);
    }
    return runTool("/usr/bin/setpriv", dir, args);
  };
  for (const UnwritableRow &row : kUnwritableRows) {
    const std::string line = replaced(row.line, "OUT", "ro/w");
    SCOPED_TRACE(line);
    const std::string dir = scratchDir("readonly");
    addPhotoAndRegions(dir);
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
    writeFile(dir + "/ro/w", "earlier result\n");
    ASSERT_EQ(chmod((dir + "/ro/w").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir + "/ro").c_str(), 0555), 0);
    if (root && runTool("/usr/bin/setpriv", dir, {prefix[0], prefix[1], prefix[2], "test", "-r",
                                                  "a.png"}).status != 0)
      GTEST_SKIP() << "the scratch folder is closed to other users";
    const auto before = snapshot(dir);
    expectRefusedBeforeTheWork(run(dir, line), line, replaced(row.message, "OUT", "ro/w"));
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(snapshot(dir + "/ro"), (std::map<std::string, std::string>{{"w", "earlier result\n"}}));
    chmod((dir + "/ro").c_str(), 0755);
  }
}

// ---------------------------------------------------------------------------
// Outputs go where their names point: through a chain of links to the file
// at its end (the links stay), into one of the process's open files in
// place (a stand-in for /dev/stdout: a link to /proc/self/fd/3 with the
// shell's descriptor 3 on a file), and nowhere through a link to a missing
// file (refused before the work, nothing created).

TEST(Links, OutputsGoWhereTheirNamesPoint) {
  const std::string lines[] = {
      "featcraft -i a.png -hesaff -sift -o1 OUT",
      "zerudiv -hesaff -i a.png -o OUT",
      "zerudiv -hesaff -i a.png -o2 OUT",
      "dorozuzud -i a.png -p1 r1 -sift -o1 OUT",
      "vozirozov -i a.png -p1 r1 -sift -o1 OUT",
  };
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    const std::string dir = scratchDir("links");
    addPhotoAndRegions(dir);
    const ToolRun plain = runLine(dir, replaced(line, "OUT", "plain"));
    ASSERT_EQ(plain.status, 0) << plain.output;
    const std::string expected = readFile(dir + "/plain");
    ASSERT_FALSE(expected.empty());

    ASSERT_EQ(mkdir((dir + "/store").c_str(), 0777), 0);
    writeFile(dir + "/store/target", "earlier result\n");
    ASSERT_EQ(symlink("store/target", (dir + "/mid").c_str()), 0);
    ASSERT_EQ(symlink("mid", (dir + "/out").c_str()), 0);
    const ToolRun chain = runLine(dir, replaced(line, "OUT", "out"));
    EXPECT_EQ(chain.status, 0) << chain.output;
    EXPECT_EQ(readFile(dir + "/store/target"), expected);
    EXPECT_TRUE(fs::is_symlink(dir + "/out") && fs::is_symlink(dir + "/mid"));
    EXPECT_EQ(snapshot(dir + "/store").size(), 1u) << "temporary file left";

    ASSERT_EQ(symlink("/proc/self/fd/3", (dir + "/stream").c_str()), 0);
    const ToolRun stream = runLine(dir, replaced(line, "OUT", "stream"), "exec 3>got.txt");
    EXPECT_EQ(stream.status, 0) << stream.output;
    EXPECT_EQ(readFile(dir + "/got.txt"), expected);
    EXPECT_TRUE(fs::is_symlink(dir + "/stream"));

    ASSERT_EQ(symlink("store/missing", (dir + "/dangling").c_str()), 0);
    const auto before = snapshot(dir + "/store");
    const std::string refusedLine = replaced(line, "OUT", "dangling");
    expectRefusedBeforeTheWork(runLine(dir, refusedLine), refusedLine,
                               "dangling: symbolic link to a missing file store/missing\n");
    EXPECT_EQ(snapshot(dir + "/store"), before);
  }
}

// ---------------------------------------------------------------------------
// Outputs that are an input under another spelling.

void photoRegionsAndLink(const std::string &dir) {
  addPhotoAndRegions(dir);
  ASSERT_EQ(symlink("a.png", (dir + "/link.png").c_str()), 0);
}

TEST(Overwrites, NoOutputReplacesAnInput) {
  const Case cases[] = {
      {"zerudiv_o", "zerudiv -i a.png -hesaff -o a.png", "output file a.png would overwrite"},
      {"zerudiv_o2", "zerudiv -i a.png -hesaff -o2 a.png", "output file a.png would overwrite"},
      {"zerudiv_dot", "zerudiv -i a.png -hesaff -o ./a.png", "would overwrite the input image"},
      {"zerudiv_absolute", "zerudiv -i a.png -hesaff -o DIR/a.png", "would overwrite"},
      {"zerudiv_link", "zerudiv -i a.png -hesaff -o link.png", "would overwrite"},
      {"zerudiv_drawing", "zerudiv -i a.png -hesaff -o a -DR", "drawing a.png would overwrite"},
      {"featcraft_dot", "featcraft -i a.png -hesaff -sift -o1 ./a.png",
       "output file ./a.png would overwrite an input"},
      {"featcraft_absolute", "featcraft -i a.png -hesaff -sift -o1 DIR/a.png", "would overwrite"},
      {"featcraft_points", "featcraft -i a.png -p1 ./r1 -sift -o1 r1",
       "output file r1 would overwrite an input"},
      {"featcraft_drawing", "featcraft -i ./a.png -hesaff -sift -o1 a -DR",
       "drawing a.png would overwrite an input"},
      {"dorozuzud_points", "dorozuzud -i a.png -p1 r1 -sift -o1 ./r1",
       "output file ./r1 would overwrite an input"},
      {"dorozuzud_link", "dorozuzud -i link.png -p1 r1 -sift -o1 a.png",
       "output file a.png would overwrite an input"},
      {"vozirozov_points", "vozirozov -i a.png -p2 ./r2 -sift -o1 DIR/r2",
       "would overwrite an input"},
  };
  for (const Case &c : cases) runCase(c, photoRegionsAndLink);
}

// ---------------------------------------------------------------------------
// Names longer than 511 characters are refused, never cut.

void photoAndCutName(const std::string &dir) {
  addPhotoAndRegions(dir);
  // The first 511 characters of the long region file name below.
  writeFile(dir + "/r", readFile(dir + "/r1"));
}

TEST(LongNames, RefusedWithTheirStart) {
  std::string dots;
  for (int i = 0; i < 255; i++) dots += "./";
  const std::string longRegions = dots + "r1" + std::string(20, 'x');  // cut: "./././.../r"
  const std::string longOutput(521, 'o');
  const std::string message = "file name longer than 511 characters: ";
  const Case cases[] = {
      {"featcraft_o1", "featcraft -i a.png -hesaff -sift -o1 " + longOutput, message},
      {"featcraft_p1", "featcraft -i a.png -p1 " + longRegions + " -sift -o1 out", message},
      {"featcraft_i", "featcraft -i " + dots + "a.png -hesaff -sift -o1 out", message},
      {"dorozuzud_p1", "dorozuzud -i a.png -p1 " + longRegions + " -sift -o1 out", message},
      {"dorozuzud_o1", "dorozuzud -i a.png -p1 r1 -sift -o1 " + longOutput, message},
      {"vozirozov_o1", "vozirozov -i a.png -p1 r1 -sift -o1 " + longOutput, message},
      {"vozirozov_p2", "vozirozov -i a.png -p2 " + longRegions + " -sift -o1 out", message},
  };
  for (const Case &c : cases) runCase(c, photoAndCutName);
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
  writeFile(dir + "/fraction", "2.7\n1\n60 40 0.02 0 0.02 1 2\n");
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
      {"fraction", "-p1", "not a feature file"},
      {"headonly", "-p1", "none of its 5 records could be read"},
      // format 1 read as format 2
      {"r1", "-p2", "line 3: 5 values where a record holds 12"},
  };
  for (const char *tool : tools)
    for (const auto &f : files) {
      if (std::string(tool) == "vozirozov" && std::string(f.file) == "r1")
        continue;  // its format-2 records hold 13 values: see the next table
      runCase({std::string(tool) + "_" + f.file,
               std::string(tool) + " -i a.png " + f.format + " " + f.file + " -sift -o1 out",
               std::string("error reading ") + f.file + ": " + f.problem},
              badRegionFiles);
    }
  runCase({"vozirozov_r1", "vozirozov -i a.png -p2 r1 -sift -o1 out",
           "error reading r1: line 3: 5 values where a record holds 13"},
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
  writeFile(dir + "/max0.pgm", "P5\n64 64\n0\n" + pixels);
  writeFile(dir + "/max65536.pgm", "P5\n64 64\n65536\n" + pairs);
  writeFile(dir + "/max70000.ppm", "P6\n32 64\n70000\n" + pairs + pairs + pairs);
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
      {"max0.pgm", "invalid maximum value 0 in max0.pgm"},
      {"max65536.pgm", "invalid maximum value 65536 in max65536.pgm"},
      {"max70000.ppm", "invalid maximum value 70000 in max70000.ppm"},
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
// A drawing is named after the output file: after a device such as
// /dev/null it would be a stray file beside the device.

TEST(Drawings, NamedAfterADeviceAreRefused) {
  const Case cases[] = {
      {"zerudiv", "zerudiv -hesaff -i a.png -o /dev/null -DR", "/dev/null.png"},
      {"featcraft", "featcraft -i a.png -hesaff -sift -o1 /dev/null -DR", "/dev/null.png"},
      {"dorozuzud", "dorozuzud -i a.png -p1 r1 -sift -o1 /dev/null -DR", "/dev/null.pgm"},
      {"vozirozov", "vozirozov -i a.png -p1 r1 -sift -o1 /dev/null -DR", "/dev/null.png"},
  };
  for (const Case &c : cases) {
    runCase({c.name, c.line,
             "drawing " + c.message + " refused: the output /dev/null is not a regular file"},
            photoAndRegions);
    EXPECT_FALSE(fileExists(c.message)) << c.message;
  }
}

// ---------------------------------------------------------------------------
// Regions whose centre lies outside the image, near or far, are dropped by
// every tool with the same warning; the others are described.

void farRegion(const std::string &dir) {
  addPhotoAndRegions(dir);
  writeFile(dir + "/far", "0\n5\n1e30 40 0.02 0 0.02\n60 40 0.02 0 0.02\n40 -2e7 0.02 0 0.02\n"
                          "-5000 -5000 0.02 0 0.02\n9999999 10 0.02 0 0.02\n");
}

TEST(RegionFiles, RegionsOutsideTheImageAreDroppedWithAWarning) {
  const Case cases[] = {
      {"featcraft", "featcraft -i a.png -p1 far -sift -o1 out", "", 0},
      {"dorozuzud", "dorozuzud -i a.png -p1 far -sift -o1 out", "", 0},
      {"vozirozov", "vozirozov -i a.png -p1 far -sift -o1 out", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratchDir(c.name);
    farRegion(dir);
    const ToolRun run = runLine(dir, c.line);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char *region : {"(1e+30, 40)", "(40, -2e+07)", "(-5000, -5000)", "(1e+07, 10)"})
      EXPECT_NE(run.output.find(std::string("warning: region at ") + region +
                                " dropped: outside the image"),
                std::string::npos)
          << region << "\n" << run.output;
    const std::string out = readFile(dir + "/out");
    for (const char *gone : {"e+30", "e+07", "-5000", "9999999"})
      EXPECT_EQ(out.find(gone), std::string::npos) << gone << "\n" << out;
    EXPECT_NE(out.find("\n60 40 "), std::string::npos) << out;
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
