// Region files read by the real tools: every file a tool writes reads back
// in the tools meant to read it, and a file of another layout or with a
// damaged line is refused with the line named, status 255 and no output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"

namespace {

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The record count on line 2 of a feature file.
long recordCount(const std::string &file) {
  const size_t first = file.find('\n');
  return first == std::string::npos ? -1 : std::stol(file.substr(first + 1));
}

// Every feature file the four tools write, from one small photo.
struct WrittenFile {
  const char *name;
  const char *line;  // the run that writes it
};

// The runs go in array order in one folder, so zd1 and zd2 must exist before the dorozuzud runs
// that read them with -p1 and -p2.
const WrittenFile kWritten[] = {
    {"zd1", "zerudiv -hesaff -i a.png -o zd1"},
    {"zd2", "zerudiv -hesaff -i a.png -o2 zd2"},
    {"fc1", "featcraft -i a.png -hesaff -sift -o1 fc1"},
    {"fc2", "featcraft -i a.png -hesaff -sift -o2 fc2"},
    {"dz1", "dorozuzud -i a.png -p1 zd1 -sift -o1 dz1"},
    {"dz2", "dorozuzud -i a.png -p2 zd2 -sift -o2 dz2"},
    {"vz1", "vozirozov -i a.png -hesaff -sift -o1 vz1"},
    {"vz2", "vozirozov -i a.png -hesaff -sift -o2 vz2"},
};

// One read of a written file by one tool in one format. It is expected to succeed when refusal is
// empty, and otherwise to fail with that message.
struct Reading {
  const char *file, *tool, *format;
  const char *refusal;  // "" when the file reads; else the message after "error reading FILE: "
};

// Format 1 is one layout for all; format 2 holds 12 values before the
// descriptor for zerudiv, featcraft and dorozuzud, 13 for vozirozov.
const Reading kReadings[] = {
    {"zd1", "featcraft", "-p1", ""},
    {"zd1", "dorozuzud", "-p1", ""},
    {"zd1", "vozirozov", "-p1", ""},
    {"zd2", "dorozuzud", "-p2", ""},
    {"zd2", "featcraft", "-p2", ""},
    {"zd2", "vozirozov", "-p2", "line 3: 12 values where a record holds 13"},
    {"fc1", "featcraft", "-p1", ""},
    {"fc1", "dorozuzud", "-p1", ""},
    {"fc1", "vozirozov", "-p1", ""},
    {"fc1", "featcraft", "-p2", "line 3: 133 values where a record holds 140"},
    {"fc2", "featcraft", "-p2", ""},
    {"fc2", "dorozuzud", "-p2", ""},
    {"fc2", "vozirozov", "-p2",
     "line 3: 140 values where a record holds 141 (13 region values and 128 descriptor values)"},
    {"fc2", "dorozuzud", "-p1", "line 3: 140 values where a record holds 133"},
    {"dz1", "featcraft", "-p1", ""},
    {"dz1", "dorozuzud", "-p1", ""},
    {"dz1", "vozirozov", "-p1", ""},
    {"dz2", "dorozuzud", "-p2", ""},
    {"dz2", "featcraft", "-p2", ""},
    {"dz2", "vozirozov", "-p2", "line 3: 140 values where a record holds 141"},
    {"vz1", "featcraft", "-p1", ""},
    {"vz1", "dorozuzud", "-p1", ""},
    {"vz1", "vozirozov", "-p1", ""},
    {"vz2", "vozirozov", "-p2", ""},
    {"vz2", "dorozuzud", "-p2", "line 3: 141 values where a record holds 140"},
    {"vz2", "featcraft", "-p2",
     "line 3: 141 values where a record holds 140 (12 region values and 128 descriptor values)"},
};

TEST(FeatureFileReading, EveryWrittenFileReadsBackInItsReaders) {
  const std::string dir = scratchDir();
  addPhotoAndRegions(dir);
  for (const WrittenFile &w : kWritten) {
    const ToolRun run = runLine(dir, w.line);
    ASSERT_EQ(run.status, 0) << w.line << "\n" << run.output;
    ASSERT_GT(recordCount(readFile(dir + "/" + w.name)), 0) << w.line;
  }
  // Each reading writes its own numbered output. This way a file left by an earlier run can never
  // satisfy the check for an output, or the check for its absence.
  int serial = 0;
  for (const Reading &r : kReadings) {
    const std::string output = "out" + std::to_string(serial++);
    const std::string line =
        std::string(r.tool) + " -i a.png " + r.format + " " + r.file + " -sift -o1 " + output;
    SCOPED_TRACE(line);
    // The region file is read before and after the run, to check that reading never changes it.
    const std::string before = readFile(dir + "/" + r.file);
    const ToolRun run = runLine(dir, line);
    EXPECT_EQ(readFile(dir + "/" + r.file), before);
    if (r.refusal[0] == '\0') {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_FALSE(contains(run.output, "warning")) << run.output;
      // featcraft and vozirozov tell how many regions they loaded: all of them.
      if (std::string(r.tool) != "dorozuzud") {
        EXPECT_TRUE(contains(run.output, std::string("loading points from ") + r.file + "... " +
                                             std::to_string(recordCount(before)) + "\n"))
            << run.output;
      }
      EXPECT_GT(recordCount(readFile(dir + "/" + output)), 0);
    } else {
      // A refused file must end the run with status 255, print the message after "error reading
      // FILE: ", and leave no output behind.
      EXPECT_EQ(run.status, 255) << run.output;
      EXPECT_TRUE(contains(run.output, std::string("error reading ") + r.file + ": " + r.refusal))
          << run.output;
      EXPECT_FALSE(fileExists(dir + "/" + output));
    }
  }
}

// Crafted region files: each names its first damaged line.
struct Crafted {
  const char *name;
  std::string content;
  const char *format;
  const char *problem;
  // When true, vozirozov also runs the case. Names starting with "vozi_" are for vozirozov alone.
  bool vozirozovToo;  // vozirozov's format-2 records differ: its own cases follow
};

// Twelve format-2 region values, the layout featcraft and dorozuzud accept. A damaged record
// counts its values from 1: in "fraction", 1.5 is value 6.
const char kGoodFull[] = "60 40 100 6 1000 1 0 0 1 0 0 1 \n";
// Thirteen values: vozirozov's format-2 record has one more value than kGoodFull's, an extra 0
// before "1 0 0 1".
const char kGoodVozi[] = "60 40 100 6 1000 1 0 0 0 1 0 0 1 \n";

TEST(FeatureFileReading, DamagedLinesAreRefusedWithTheirNumber) {
  const Crafted cases[] = {
      {"junk", "0\n1\n10 10 0.1 0 0.1 junk\n", "-p1", "line 3: 6 values where a record holds 5",
       true},
      {"glued", "0\n1\n10 10 0.1 0 0.1junk\n", "-p1", "line 3: value 5 is not a number: 0.1junk",
       true},
      {"count0", "0\n0\n60 40 0.02 0 0.02\n", "-p1", "line 3: a record after the record count 0",
       true},
      {"second", "0\n2\n60 40 0.02 0 0.02\n\n60 40 0.02 nan 0.02\n", "-p1",
       "line 5: value 4 is not a number: nan", true},
      {"short", "2\n1\n60 40 0.02 0 0.02 7\n", "-p1", "line 3: 6 values where a record holds 7",
       true},
      {"degenerate", "0\n1\n60 40 0.02 0.02 0.02\n", "-p1", "line 3: not a valid region", true},
      {"endless", "0\n1\n" + std::string(1 << 20, '7'), "-p1", "line 3: longer than any record",
       true},
      {"fraction", std::string("0\n2\n") + kGoodFull + "60 40 100 6 1000 1.5 0 0 1 0 0 1 \n", "-p2",
       "line 4: value 6 is not an integer: 1.5", false},
      {"extremum", "0\n1\n60 40 100 6 1000 1 0 1e0 1 0 0 1 \n", "-p2",
       "line 3: value 8 is not an integer: 1e0", false},
      {"vozi_extra", std::string("0\n2\n") + kGoodVozi + "60 40 100 6 1000 1 0.5 0 0 1 0 0 1 \n",
       "-p2", "line 4: value 7 is not an integer: 0.5", true},
  };
  for (const Crafted &c : cases)
    for (const char *tool : {"featcraft", "dorozuzud", "vozirozov"}) {
      const bool vozirozov = std::string(tool) == "vozirozov";
      const bool voziCase = std::string(c.name).compare(0, 5, "vozi_") == 0;
      // Worked through: "fraction" has vozirozovToo false, so only featcraft and dorozuzud run it.
      // "vozi_extra" starts with "vozi_", so the other two skip it and vozirozov alone runs it.
      if (vozirozov ? !c.vozirozovToo : voziCase) continue;
      // Each tool and case gets its own folder, so a file left by one run cannot affect another.
      const std::string dir = scratchDir(std::string(tool) + "_" + c.name);
      addPhotoAndRegions(dir);
      writeFile(dir + "/" + c.name, c.content);
      // The folder is recorded before the run. Comparing it afterwards shows that a refused file
      // adds or changes nothing, not even the drawing that -DR asks for.
      const auto before = snapshot(dir);
      const std::string line =
          std::string(tool) + " -i a.png " + c.format + " " + c.name + " -sift -o1 out -DR";
      SCOPED_TRACE(line);
      const ToolRun run = runLine(dir, line);
      EXPECT_EQ(run.status, 255) << run.output;
      EXPECT_TRUE(contains(run.output, std::string("error reading ") + c.name + ": " + c.problem))
          << run.output;
      EXPECT_EQ(snapshot(dir), before) << "files added or changed\n" << run.output;
    }
}

}  // namespace
