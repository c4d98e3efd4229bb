#include "tests/support/fixtureCache.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Size and modification time of every input: the cache's stamp.
std::string stampOf(const std::vector<std::string> &inputs) {
  std::ostringstream stamp;
  for (const std::string &path : inputs) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";  // nothing to cache on
    stamp << path << " " << (long long)st.st_size << " " << (long long)st.st_mtim.tv_sec << "."
          << (long long)st.st_mtim.tv_nsec << "\n";
  }
  return stamp.str();
}

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies the files and folders of `from` (not the stamp) into `to`.
std::string copyFiles(const std::string &from, const std::string &to) {
  std::error_code error;
  for (fs::recursive_directory_iterator e(from, error), end; !error && e != end;
       e.increment(error)) {
    const fs::path relative = fs::relative(e->path(), from, error);
    if (error) break;
    const fs::path target = fs::path(to) / relative;
    if (e->is_directory()) {
      fs::create_directories(target, error);
    } else if (e->is_regular_file() && relative != ".stamp") {
      fs::copy_file(e->path(), target, fs::copy_options::overwrite_existing, error);
      if (error) return "cannot copy " + e->path().string() + ": " + error.message();
    }
    if (error) return "cannot make " + target.string() + ": " + error.message();
  }
  if (error) return "cannot read " + from + ": " + error.message();
  return "";
}

}  // namespace

std::string cachedFixture(const std::string &dir, const std::string &key,
                          const std::vector<std::string> &inputs,
                          const std::function<std::string(const std::string &dir)> &make) {
  const std::string stamp = stampOf(inputs);
  if (stamp.empty()) return dir.empty() ? "cannot cache " + key + ": an input is missing" : make(dir);
  // Readable, and told apart by a hash where the readable names meet.
  std::string name = key.substr(0, 80);
  for (char &c : name)
    if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
  name += "-" + std::to_string(std::hash<std::string>()(key));
  const std::string root = TEST_BINARY_DIR "/fixture-cache";
  const std::string cache = root + "/" + name;
  std::error_code error;
  fs::create_directories(root, error);
  // One process makes the files; the others wait for them.
  const int lock = open((cache + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    return dir.empty() ? "cannot lock the cache of " + key : make(dir);
  }
  std::string problem;
  if (readAll(cache + "/.stamp") != stamp) {
    // Made in a directory of its own and renamed when complete, so that a
    // process that dies half-way leaves no half cache behind.
    const std::string fresh = cache + ".new." + std::to_string((long)getpid());
    fs::remove_all(fresh, error);
    fs::create_directories(fresh, error);
    problem = make(fresh);
    if (problem.empty()) {
      std::ofstream(fresh + "/.stamp") << stamp;
      fs::remove_all(cache, error);
      fs::rename(fresh, cache, error);
      if (error) problem = "cannot keep " + fresh + ": " + error.message();
    }
    if (!problem.empty()) fs::remove_all(fresh, error);
  }
  if (problem.empty() && !dir.empty()) problem = copyFiles(cache, dir);
  flock(lock, LOCK_UN);
  close(lock);
  return problem;
}
