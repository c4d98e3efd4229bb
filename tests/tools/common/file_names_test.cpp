// File names of the tools: long names, overwrite checks, the checks on files
// to be written or read, and outputs written whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "tests/support/scratch.h"
#include "programFrame/fileNames.h"
#include "programFrame/outputFiles.h"

namespace {

TEST(FileNames, NamesAreKeptWholeAndLongOnesRefused) {
  EXPECT_EQ(kMaxNameLength, 511u);
  const std::string exact(kMaxNameLength, 'n');
  EXPECT_EQ(keptName(exact + "xyz"), exact + "xyz");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(refuseLongName(exact));
  EXPECT_TRUE(refuseLongName(exact + "x"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "file name longer than 511 characters: " + std::string(60, 'n') + "...\n");
}

TEST(FileNames, AnOutputIsAnInputUnderAnySpelling) {
  const std::string dir = scratchDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("a.png") << "image";
  std::ofstream("r.txt") << "regions";
  ASSERT_EQ(mkdir("sub", 0777), 0);
  ASSERT_EQ(symlink("a.png", "link.png"), 0);
  ASSERT_EQ(link("r.txt", "hard.txt"), 0);
  const struct {
    std::string output;
    bool same;
  } cases[] = {
      {"a.png", true},          {"./a.png", true},           {dir + "/a.png", true},
      {"sub/../a.png", true},   {"sub/.././a.png", true},    {"link.png", true},
      {"hard.txt", false},      {"out", false},              {"sub/a.png", false},
      {"a.png.sift", false},    {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(wouldOverwrite(c.output, {"a.png", ""}), c.same) << c.output;
  EXPECT_TRUE(wouldOverwrite("hard.txt", {"a.png", "./r.txt"}));  // one inode, two names
  // Names that do not exist yet are compared as resolved paths.
  EXPECT_TRUE(sameFile("new.png", "./sub/../new.png"));
  EXPECT_FALSE(sameFile("new.png", "sub/new.png"));
  EXPECT_FALSE(wouldOverwrite("", {"", ""}));
  EXPECT_EQ(overwrittenInput("./r.txt", {"a.png", "r.txt"}), "r.txt");
}

TEST(FileNames, WritableOutputsAreFoundWithoutTouchingThem) {
  const std::string dir = scratchDir();
  const std::string name = dir + "/out";
  std::ofstream(name) << "earlier result";
  EXPECT_TRUE(canWriteOutput(name));
  EXPECT_TRUE(canWriteOutput(dir + "/new"));
  EXPECT_TRUE(canWriteOutput("/dev/null"));
  EXPECT_FALSE(canWriteOutput(dir));
  EXPECT_FALSE(canWriteOutput(dir + "/missing/out"));
  EXPECT_FALSE(canWriteOutput(""));
  // Folders that take no new file, whatever the permission bits say (the
  // tests may run as root): /proc, and a name under a regular file.
  EXPECT_FALSE(canWriteOutput("/proc/out"));
  EXPECT_FALSE(canWriteOutput(name + "/out"));
  std::ifstream in(name);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier result");
  // The folder was tried with a file that is gone again.
  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

// The writer sees a temporary name; the output appears whole under its own
// name, or not at all, and an earlier file stays as it was.
TEST(OutputFiles, WrittenWholeOrNotAtAll) {
  const std::string dir = scratchDir();
  const std::string name = dir + "/out";
  std::ofstream(name) << "earlier result";
  std::string seen;
  testing::internal::CaptureStdout();
  bool ok = writeOutput(name, [&](const char *path) {
    seen = path;
    std::ofstream(path) << "half";
    std::cout << "warning: something about " << path << std::endl;
    return false;
  });
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_NE(seen, name);
  EXPECT_EQ(seen.rfind(dir + "/.", 0), 0u) << seen;
  EXPECT_EQ(printed, "warning: something about " + name + "\nerror writing " + name + "\n");
  std::ifstream before(name);
  std::string text;
  std::getline(before, text);
  EXPECT_EQ(text, "earlier result");
  struct stat info;
  EXPECT_NE(stat(seen.c_str(), &info), 0) << "temporary file left";

  testing::internal::CaptureStdout();
  ok = writeOutput(name, [&](const char *path) {
    std::ofstream(path) << "new result";
    return true;
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(ok);
  std::ifstream after(name);
  std::getline(after, text);
  EXPECT_EQ(text, "new result");
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~[] { mode_t m = umask(0); umask(m); return m; }());

  // A device is written in place: /dev/null takes everything.
  EXPECT_TRUE(writeOutput("/dev/null", [](const char *path) {
    return std::string(path) == "/dev/null";
  }));
  // A writer that throws leaves no temporary file either.
  EXPECT_THROW(writeOutput(dir + "/thrown", [&](const char *path) -> bool {
    seen = path;
    throw std::bad_alloc();
  }), std::bad_alloc);
  EXPECT_NE(stat(seen.c_str(), &info), 0);
  EXPECT_NE(stat((dir + "/thrown").c_str(), &info), 0);
}

// Outputs of one run appear together once all were written, or none does.
TEST(OutputFiles, OutputSetKeepsAllOrNone) {
  const std::string dir = scratchDir();
  std::ofstream(dir + "/features") << "earlier features";
  std::ofstream(dir + "/drawing") << "earlier drawing";
  const auto writing = [](const char *text) {
    return [text](const char *path) { return (bool)(std::ofstream(path) << text); };
  };
  const auto files = [&] {
    std::string all;
    for (const char *name : {"features", "drawing"}) all += readFile(dir + "/" + name) + ";";
    return all;
  };
  testing::internal::CaptureStdout();
  {
    OutputSet outputs;
    EXPECT_TRUE(outputs.write(dir + "/features", writing("new features")));
    EXPECT_EQ(files(), "earlier features;earlier drawing;");  // not yet under its name
    EXPECT_FALSE(outputs.write(dir + "/drawing", [](const char *) { return false; }));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error writing " + dir + "/drawing\n");
  EXPECT_EQ(files(), "earlier features;earlier drawing;");
  {
    OutputSet outputs;
    EXPECT_TRUE(outputs.write(dir + "/features", writing("new features")));
    EXPECT_TRUE(outputs.write(dir + "/drawing", writing("new drawing")));
    EXPECT_TRUE(outputs.commit());
  }
  EXPECT_EQ(files(), "new features;new drawing;");
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.exists();
  EXPECT_EQ(entries, 2) << "temporary files left";
}

// A signal in the middle of a write ends the program as the signal does,
// and no temporary file stays: neither the one being written nor one
// written already and waiting for its set to commit.
TEST(OutputFiles, SignalsLeaveNoTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string dir = scratchDir(std::to_string(signal));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      removeTemporariesOnSignal();
      OutputSet outputs;
      outputs.write(dir + "/first", [](const char *path) { return (bool)(std::ofstream(path) << "1"); });
      outputs.write(dir + "/second", [signal](const char *path) {
        std::ofstream(path) << "half";
        raise(signal);
        return true;
      });
      _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "files left behind";
  }
}

// A drawing named after a device would be a stray file beside it.
TEST(OutputFiles, DrawingBesideADeviceIsRefused) {
  const std::string dir = scratchDir();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(refuseDrawingBesideDevice("/dev/null", "/dev/null.png"));
  EXPECT_FALSE(refuseDrawingBesideDevice(dir + "/new", dir + "/new.png"));
  EXPECT_FALSE(refuseDrawingBesideDevice("/dev/null", ""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "drawing /dev/null.png refused: the output /dev/null is not a regular file\n");
}

TEST(FileNames, ReadableFilesAreNotDirectories) {
  const std::string dir = scratchDir();
  std::ofstream(dir + "/regions") << "1.0\n0\n";
  EXPECT_TRUE(canOpenForReading(dir + "/regions"));
  EXPECT_FALSE(canOpenForReading(dir));
  EXPECT_FALSE(canOpenForReading(dir + "/missing"));
}

}  // namespace

namespace {

// Where each kind of name is written: replaced (links followed to the file
// at the end of their chain), in place (devices, the process's own streams)
// or nowhere (a link to a missing file, a loop).
TEST(OutputFiles, NamesLeadWhereTheirLinksPoint) {
  const std::string dir = scratchDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(mkdir("store", 0777), 0);
  std::ofstream("store/target") << "earlier";
  ASSERT_EQ(symlink("store/target", "link"), 0);
  ASSERT_EQ(symlink("link", "chain"), 0);
  ASSERT_EQ(symlink("store", "folder"), 0);
  ASSERT_EQ(symlink("../link", "store/up"), 0);
  ASSERT_EQ(symlink("store/missing", "dangling"), 0);
  ASSERT_EQ(symlink("loop", "loop"), 0);
  ASSERT_EQ(symlink("/proc/self/fd/1", "stdout"), 0);
  ASSERT_EQ(symlink("/dev/null", "null"), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  const std::string target = dir + "/store/target";
  const struct {
    std::string name;
    OutputPlace::Kind kind;
    std::string path;
  } rows[] = {
      {"store/target", OutputPlace::kReplaced, "store/target"},
      {"new", OutputPlace::kReplaced, "new"},
      {"link", OutputPlace::kReplaced, target},
      {"chain", OutputPlace::kReplaced, target},
      {"folder/up", OutputPlace::kReplaced, target},
      {dir + "/chain", OutputPlace::kReplaced, target},
      {"dangling", OutputPlace::kUnreachable, "store/missing"},
      {"loop", OutputPlace::kUnreachable, "loop"},
      {"stdout", OutputPlace::kInPlace, "stdout"},
      {"/dev/stdout", OutputPlace::kInPlace, "/dev/stdout"},
      {"/dev/stderr", OutputPlace::kInPlace, "/dev/stderr"},
      {"/dev/fd/1", OutputPlace::kInPlace, "/dev/fd/1"},
      {"/proc/self/fd/2", OutputPlace::kInPlace, "/proc/self/fd/2"},
      {"/dev/null", OutputPlace::kInPlace, "/dev/null"},
      {"null", OutputPlace::kInPlace, "null"},
      {"fifo", OutputPlace::kInPlace, "fifo"},
  };
  for (const auto &row : rows) {
    const OutputPlace place = outputPlace(row.name);
    EXPECT_EQ(place.kind, row.kind) << row.name;
    EXPECT_EQ(place.path, row.path) << row.name;
  }
  EXPECT_EQ(outputPlace("dangling").why, "symbolic link to a missing file store/missing");
  EXPECT_EQ(outputPlace("loop").why, "too many levels of symbolic links");
}

// A link is written through: it stays, its target is replaced whole, and
// no temporary file is left in either folder. A link to a missing file is
// not: the checks before the work say why, and nothing is created.
TEST(OutputFiles, LinksAreWrittenThrough) {
  const std::string dir = scratchDir();
  ASSERT_EQ(mkdir((dir + "/store").c_str(), 0777), 0);
  std::ofstream(dir + "/store/target") << "earlier";
  ASSERT_EQ(symlink("store/target", (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir + "/chain").c_str()), 0);
  const auto writing = [](const char *text) {
    return [text](const char *path) { return (bool)(std::ofstream(path) << text); };
  };
  EXPECT_TRUE(canWriteOutput(dir + "/chain"));
  EXPECT_TRUE(writeOutput(dir + "/chain", writing("through the chain")));
  EXPECT_EQ(readFile(dir + "/store/target"), "through the chain");
  {
    OutputSet set;
    EXPECT_TRUE(set.write(dir + "/link", writing("through the link")));
    EXPECT_EQ(readFile(dir + "/store/target"), "through the chain");
    EXPECT_TRUE(set.commit());
  }
  EXPECT_EQ(readFile(dir + "/store/target"), "through the link");
  EXPECT_TRUE(writeOutputs({{dir + "/chain", writing("a group")}}));
  EXPECT_EQ(readFile(dir + "/store/target"), "a group");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/chain"));
  for (const std::string &folder : {dir, dir + "/store"}) {
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder))
      entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0) << "temporary files left in " << folder;
  }
  // An output link that leads to an input is that input.
  EXPECT_TRUE(wouldOverwrite(dir + "/chain", {dir + "/store/target"}));

  ASSERT_EQ(symlink("store/missing", (dir + "/dangling").c_str()), 0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(canWriteOutput(dir + "/dangling"));
  EXPECT_FALSE(writeOutput(dir + "/dangling", writing("nowhere")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            dir + "/dangling: symbolic link to a missing file " + dir + "/store/missing\n" +
                "error opening " + dir + "/dangling: symbolic link to a missing file " + dir +
                "/store/missing\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/store/missing"));
  // Its missing target is the name it stands for.
  EXPECT_TRUE(sameFile(dir + "/dangling", dir + "/store/missing"));
}

// A name that leads to one of the process's open files is written in
// place, through the file descriptor: the file the stream goes to gets the
// output and the name stays the link it was. Such a name takes no drawing
// beside it and no part of a group replaced together.
TEST(OutputFiles, StreamsAreWrittenInPlace) {
  const std::string dir = scratchDir();
  const std::string got = dir + "/got.txt";
  const int fd = open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  const std::string stream = "/proc/self/fd/" + std::to_string(fd);
  ASSERT_EQ(symlink(stream.c_str(), (dir + "/stdout").c_str()), 0);
  EXPECT_TRUE(canWriteOutput(dir + "/stdout"));
  EXPECT_TRUE(writeOutput(dir + "/stdout", [](const char *path) {
    return (bool)(std::ofstream(path) << "written in place");
  }));
  close(fd);
  EXPECT_EQ(readFile(got), "written in place");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/stdout"));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(refuseDrawingBesideDevice("/dev/stdout", "/dev/stdout.png"));
  EXPECT_FALSE(writeOutputs({{"/dev/stdout", [](const char *) { return true; }}}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "drawing /dev/stdout.png refused: the output /dev/stdout is not a regular file\n"
            "error writing /dev/stdout: not a regular file\n");
}

}  // namespace
