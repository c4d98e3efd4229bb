#include "programFrame/outputFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <set>
#include <sstream>

#include "ImageContent/report.h"
#include "programFrame/fileNames.h"

namespace {

// The directory part of a name ("." when there is none) and the last part.
void splitName(const std::string &name, std::string &dir, std::string &base) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) {
    dir = ".";
    base = name;
  } else {
    dir = slash == 0 ? "/" : name.substr(0, slash);
    base = name.substr(slash + 1);
  }
}

// The name with its directory resolved (symbolic links, "." and ".."), or
// the name itself when the directory does not exist.
std::string resolvedName(const std::string &name) {
  std::string dir, base;
  splitName(name, dir, base);
  char *real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string resolved = real;
  free(real);
  if (base.empty() || base == ".") return resolved;
  return (resolved == "/" ? "" : resolved) + "/" + base;
}

// True when the folder lies in /proc (its links are the process's open
// files, not names of files).
bool inProc(const std::string &dir) {
  struct statfs info;
  const long kProcMagic = 0x9fa0;
  return statfs(dir.c_str(), &info) == 0 && (long)info.f_type == kProcMagic;
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A name beside the output that no other run uses.
std::string temporaryBeside(const std::string &name) {
  static unsigned serial = 0;
  std::string dir, base;
  splitName(name, dir, base);
  std::ostringstream temp;
  temp << (dir == "/" ? "" : dir) << "/." << base.substr(0, 64) << "." << getpid() << "."
       << serial++ << ".part";
  return temp.str();
}

// Collects what the writer prints, on the standard streams and through the
// report sink, while it lives; restores everything also when the writer
// throws.
class WriterMessages {
public:
  WriterMessages() : out_(std::cout.rdbuf(buffer_.rdbuf())), err_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~WriterMessages() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  std::string text() { return buffer_.str() + report_.text(); }

private:
  std::ostringstream buffer_;
  std::streambuf *out_, *err_;
  ReportCapture report_{true};
};

// The temporary files that exist right now, in fixed slots that a signal
// handler can read without allocating: a slot's name is complete before it
// is marked used. The slots come in blocks of 64; another block is linked
// when all are taken (a series keeps the result files of its images until
// its list is written next), and a block once linked stays, so that the
// handler can walk them at any moment.
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[kMaxNameLength + 128];
};
struct TemporaryBlock {
  TemporarySlot slots[64];
  std::atomic<TemporaryBlock *> next{nullptr};
};
TemporaryBlock firstTemporaries;
std::mutex temporariesClaimed;

// The slot of number `slot` (64 a block).
TemporarySlot &temporarySlot(int slot) {
  TemporaryBlock *block = &firstTemporaries;
  for (int b = slot / 64; b > 0; b--) block = block->next.load();
  return block->slots[slot % 64];
}

// The number of the slot that now holds path, or -1 when the name does not
// fit (or no memory is left for another block).
int rememberTemporary(const std::string &path) {
  if (path.size() >= sizeof firstTemporaries.slots[0].path) return -1;
  std::lock_guard<std::mutex> lock(temporariesClaimed);
  int number = 0;
  for (TemporaryBlock *block = &firstTemporaries;; block = block->next.load()) {
    for (TemporarySlot &slot : block->slots) {
      if (!slot.used.load()) {
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        return number;
      }
      number++;
    }
    if (block->next.load() == nullptr) {
      TemporaryBlock *more = new (std::nothrow) TemporaryBlock;
      if (more == nullptr) return -1;
      block->next.store(more);
    }
  }
}

void forgetTemporary(int slot) {
  if (slot >= 0) temporarySlot(slot).used.store(false);
}

// The thread that writes the outputs. A signal that reaches a worker thread
// is passed on to it: handled there, it cannot race the writer creating its
// next temporary file while the handler removes the others.
pthread_t writingThread;

// SIGINT, SIGTERM, SIGHUP: remove the temporary files, then end as the
// signal would have ended the program.
extern "C" void removeTemporariesAndEnd(int signal) {
  if (!pthread_equal(pthread_self(), writingThread)) {
    pthread_kill(writingThread, signal);
    return;
  }
  for (TemporaryBlock *block = &firstTemporaries; block; block = block->next.load())
    for (TemporarySlot &slot : block->slots)
      if (slot.used.load()) unlink(slot.path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Removes the temporary file unless it was renamed.
struct TemporaryFile {
  std::string path;
  bool kept = false;
  int slot = -1;
  ~TemporaryFile() {
    if (!kept) {
      unlink(path.c_str());
      forgetTemporary(slot);
    }
  }
};

// Whether a new file can be made beside name: permission bits do not tell
// (they do not bind root, and a read-only mount or /proc refuses anyway), so
// a probe file is created and removed at once. It is removed on a signal too.
bool directoryAcceptsFileBeside(const std::string &name) {
  TemporaryFile probe;
  probe.path = temporaryBeside(name);
  probe.slot = rememberTemporary(probe.path);
  const int fd = open(probe.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    // Not created: nothing to remove, and the name may be another's.
    probe.kept = true;
    forgetTemporary(probe.slot);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

OutputPlace outputPlace(const std::string &name) {
  OutputPlace place;
  const auto inPlace = [&] {
    place.kind = OutputPlace::kInPlace;
    place.path = name;
    return place;
  };
  std::string current = name;
  // The chain of links, one at a time, as the system follows it (at most
  // 40 links, as it does).
  for (int links = 0; links <= 40; links++) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0) {
      if (links > 0 && errno == ENOENT) {
        place.kind = OutputPlace::kUnreachable;
        place.path = current;
        place.why = "symbolic link to a missing file " + current;
        return place;
      }
      // A new name, or one that cannot be written: replaced, as far as
      // the write gets.
      place.path = current;
      return place;
    }
    std::string dir, base;
    splitName(current, dir, base);
    if (S_ISLNK(info.st_mode)) {
      if (inProc(dir)) return inPlace();  // one of the process's open files
      char target[PATH_MAX];
      const ssize_t length = readlink(current.c_str(), target, sizeof target);
      if (length <= 0) continue;  // changed meanwhile: looked at again
      if ((size_t)length >= sizeof target) break;  // longer than any name the system opens
      const std::string next(target, (size_t)length);
      if (next[0] == '/' || current.find('/') == std::string::npos)
        current = next;
      else
        current = (dir == "/" ? "" : dir) + "/" + next;
      continue;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      // A directory is refused by the write itself.
      place.path = links == 0 ? name : resolvedName(current);
      return place;
    }
    return inPlace();  // a device, pipe or socket
  }
  // Too many links (a loop), or one that leads to no name that can be opened.
  place.kind = OutputPlace::kUnreachable;
  place.path = name;
  place.why = "too many levels of symbolic links";
  return place;
}

void removeTemporariesOnSignal() {
  writingThread = pthread_self();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore (nohup) stays ignored.
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

bool refuseLongName(const std::string &name) {
  if (name.size() <= kMaxNameLength) return false;
  reportOutFailure() << "file name longer than " << kMaxNameLength << " characters: " << name.substr(0, 60)
            << "..." << std::endl;
  return true;
}

bool sameFile(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Not both there: the same name once links and directories are followed
  // (a link to a missing file leads to that file's name).
  return a == b || resolvedName(outputPlace(a).path) == resolvedName(outputPlace(b).path);
}

std::string overwrittenInput(const std::string &output, std::initializer_list<std::string> inputs) {
  for (const std::string &input : inputs)
    if (sameFile(output, input)) return input;
  return "";
}

bool canWriteOutput(const std::string &name) {
  if (name.empty()) return false;
  const OutputPlace place = outputPlace(name);
  if (place.kind == OutputPlace::kUnreachable) {
    reportOutFailure() << name << ": " << place.why << std::endl;
    return false;
  }
  struct stat info;
  if (place.kind == OutputPlace::kInPlace) return access(name.c_str(), W_OK) == 0;
  if (stat(place.path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return false;
    if (access(place.path.c_str(), W_OK) != 0) return false;
  } else {
    std::string dir, base;
    splitName(place.path, dir, base);
    if (base.empty() || stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  // The file is replaced through a new file beside it, which its directory
  // must accept.
  return directoryAcceptsFileBeside(place.path);
}

bool refuseDrawingBesideDevice(const std::string &output, const std::string &drawing) {
  if (drawing.empty() || outputPlace(output).kind != OutputPlace::kInPlace) return false;
  reportOutFailure() << "drawing " << drawing << " refused: the output " << output
            << " is not a regular file" << std::endl;
  return true;
}

bool writeOutput(const std::string &name, const std::function<bool(const char *path)> &write) {
  OutputSet output;
  return output.write(name, write) && output.commit();
}

OutputSet::~OutputSet() {
  for (const Pending &p : pending_) {
    unlink(p.temporary.c_str());
    forgetTemporary(p.slot);
  }
}

bool OutputSet::write(const std::string &name, const std::function<bool(const char *path)> &write) {
  const OutputPlace place = outputPlace(name);
  if (place.kind == OutputPlace::kUnreachable) {
    reportOutFailure() << "error opening " << name << ": " << place.why << std::endl;
    return false;
  }
  const bool special = place.kind == OutputPlace::kInPlace;
  TemporaryFile temp;
  temp.kept = special;
  temp.path = special ? name : temporaryBeside(place.path);
  if (!special) {
    // Remembered before it exists, so that a signal never leaves it behind.
    temp.slot = rememberTemporary(temp.path);
    const int fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      reportOutFailure() << "error opening " << name << std::endl;
      return false;
    }
    close(fd);
  }
  bool written;
  std::string messages;
  {
    WriterMessages capture;
    written = write(temp.path.c_str());
    messages = replaced(capture.text(), temp.path, name);
  }
  reportOutFailure() << messages << std::flush;
  if (written && !special) {
    pending_.push_back({name, place.path, temp.path, temp.slot});
    temp.kept = true;
  }
  if (!written && messages.find("error writing " + name) == std::string::npos)
    reportOutFailure() << "error writing " << name << std::endl;
  return written;
}

namespace {

// Holds back SIGINT, SIGTERM and SIGHUP in this thread while it lives (one
// that comes meanwhile ends the program right after): the renames of a set
// all take place or none.
class SignalsHeldBack {
public:
  SignalsHeldBack() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_;
};

// For the tests of what a kill between two renames leaves: with
// TEST_KILL_AFTER_RENAME set to "NAME" or "NAME:N", the process kills itself
// by SIGKILL right after the N-th (default: the first) rename onto a file
// whose last name part is NAME, as a kill from outside at that moment would.
void killIfTestAsks(const std::string &name) {
  static const char *const asked = std::getenv("TEST_KILL_AFTER_RENAME");
  if (asked == nullptr) return;
  static int seen = 0;
  std::string target = asked;
  int nth = 1;
  const size_t colon = target.rfind(':');
  if (colon != std::string::npos) {
    nth = std::atoi(target.c_str() + colon + 1);
    target.erase(colon);
  }
  std::string dir, base;
  splitName(name, dir, base);
  if (base == target && ++seen == nth) raise(SIGKILL);
}

}  // namespace

bool OutputSet::commit() {
  size_t renamed = 0;
  {
    SignalsHeldBack held;
    for (; renamed < pending_.size(); renamed++) {
      const Pending &p = pending_[renamed];
      if (rename(p.temporary.c_str(), p.target.c_str()) != 0) break;
      forgetTemporary(p.slot);
      killIfTestAsks(p.name);
    }
  }
  // The ones renamed are done; the one that failed and those after it stay
  // pending (removed with the set). Reported once signals may end the
  // program again.
  const bool all = renamed == pending_.size();
  if (!all) reportOutFailure() << "error writing " << pending_[renamed].name << std::endl;
  pending_.erase(pending_.begin(), pending_.begin() + renamed);
  return all;
}

bool writeOutputs(const std::vector<OutputPart> &parts) {
  // A device or stream would be written in place at once, outside the all-or-nothing
  // replacement: refuse it before anything is written.
  for (const OutputPart &part : parts)
    if (outputPlace(part.name).kind == OutputPlace::kInPlace) {
      reportOutFailure() << "error writing " << part.name << ": not a regular file" << std::endl;
      return false;
    }
  // The set renames in the given order once every part was written, so the
  // last part, which names the others, goes last.
  OutputSet outputs;
  for (const OutputPart &part : parts)
    if (!outputs.write(part.name, part.write)) return false;
  return outputs.commit();
}

std::string OutputSet::temporaryOf(const std::string &name) const {
  for (const Pending &p : pending_)
    if (p.name == name) return p.temporary;
  return name;
}

void OutputSet::append(OutputSet &other) {
  pending_.insert(pending_.end(), other.pending_.begin(), other.pending_.end());
  other.pending_.clear();
}

void OutputSet::discard() {
  for (const Pending &p : pending_) {
    unlink(p.temporary.c_str());
    forgetTemporary(p.slot);
  }
  pending_.clear();
}

namespace {

// The process number in the name of a temporary file that temporaryBeside
// made (".NAME.PID.SERIAL.part") for a name `ours` accepts; 0 for any other.
long temporaryOwner(const std::string &entry,
                    const std::function<bool(const std::string &name)> &ours) {
  const std::string suffix = ".part";
  if (entry.size() <= suffix.size() + 1 || entry[0] != '.' ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  std::string rest = entry.substr(1, entry.size() - suffix.size() - 1);
  long numbers[2] = {0, 0};  // serial, then process
  for (long &number : numbers) {
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot + 1 == rest.size() || rest.size() - dot > 12 ||
        rest.find_first_not_of("0123456789", dot + 1) != std::string::npos)
      return 0;
    number = std::atol(rest.c_str() + dot + 1);
    rest.erase(dot);
  }
  return ours(rest) ? numbers[1] : 0;
}

}  // namespace

void removeStaleTemporaries(const std::string &folder,
                            const std::function<bool(const std::string &name)> &ours) {
  DIR *entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent *e = readdir(entries)) {
    const long owner = temporaryOwner(e->d_name, ours);
    // A process that still runs (or that this one may not signal) keeps
    // its temporaries.
    if (owner > 0 && owner != (long)getpid() && kill((pid_t)owner, 0) != 0 && errno == ESRCH)
      stale.push_back(e->d_name);
  }
  closedir(entries);
  for (const std::string &name : stale)
    unlink(((folder == "/" ? "" : folder) + "/" + name).c_str());
}

void removeStaleTemporaries(const std::vector<std::string> &outputs) {
  std::map<std::string, std::set<std::string>> folders;  // folder -> the outputs' names there
  for (const std::string &output : outputs) {
    if (output.empty()) continue;
    // A link's temporaries lie beside the file it leads to.
    const OutputPlace place = outputPlace(output);
    if (place.kind != OutputPlace::kReplaced) continue;
    std::string dir, base;
    splitName(place.path, dir, base);
    if (!base.empty()) folders[dir].insert(base.substr(0, 64));
  }
  for (const auto &folder : folders)
    removeStaleTemporaries(folder.first, [&folder](const std::string &name) {
      return folder.second.count(name) > 0;
    });
}

void FileSet::add(const std::string &name) {
  if (name.empty()) return;
  struct stat info;
  if (stat(name.c_str(), &info) == 0)
    byInode_.emplace(std::make_pair((unsigned long long)info.st_dev, (unsigned long long)info.st_ino),
                     name);
  byName_.emplace(name, name);
  byName_.emplace(resolved(name), name);
}

std::string FileSet::find(const std::string &name) const {
  if (name.empty()) return "";
  struct stat info;
  if (stat(name.c_str(), &info) == 0) {
    const auto same = byInode_.find(
        std::make_pair((unsigned long long)info.st_dev, (unsigned long long)info.st_ino));
    if (same != byInode_.end()) return same->second;
  }
  auto same = byName_.find(name);
  if (same == byName_.end()) same = byName_.find(resolved(name));
  return same == byName_.end() ? "" : same->second;
}

std::string FileSet::resolved(const std::string &name) const {
  std::string dir, base;
  splitName(name, dir, base);
  auto folder = folders_.find(dir);
  if (folder == folders_.end()) {
    char *real = realpath(dir.c_str(), nullptr);
    folder = folders_.emplace(dir, real ? std::string(real) : std::string()).first;
    free(real);
  }
  if (folder->second.empty()) return name;
  if (base.empty() || base == ".") return folder->second;
  return (folder->second == "/" ? "" : folder->second) + "/" + base;
}
