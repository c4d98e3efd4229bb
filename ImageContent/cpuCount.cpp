#include "ImageContent/cpuCount.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> split(const std::string &text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> all;
  std::istringstream in(line);
  for (std::string w; in >> w;) all.push_back(w);
  return all;
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A path of mountinfo, whose spaces, tabs, newlines and backslashes are
// written as octal escapes (\040).
std::string unescaped(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::isdigit((unsigned char)text[i + 1]) && std::isdigit((unsigned char)text[i + 2]) &&
        std::isdigit((unsigned char)text[i + 3])) {
      out += (char)std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8);
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A whole positive number, or 0 (also for "max", "-1" and stray text).
double positiveNumber(const std::string &text) {
  const std::vector<std::string> w = words(text);
  if (w.size() != 1) return 0;
  char *end = nullptr;
  errno = 0;
  const long long n = std::strtoll(w[0].c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n <= 0) return 0;
  return (double)n;
}

// The quota in CPUs of one cgroup v2 folder: cpu.max holds "QUOTA PERIOD",
// QUOTA being "max" when there is none.
double quotaV2(const std::string &cpuMax) {
  const std::vector<std::string> w = words(cpuMax);
  if (w.size() != 2) return 0;
  const double quota = positiveNumber(w[0]), period = positiveNumber(w[1]);
  return quota > 0 && period > 0 ? quota / period : 0;
}

// The quota of a cgroup v1 folder: cpu.cfs_quota_us is -1 when none is set.
double quotaV1(const std::string &quotaText, const std::string &periodText) {
  const double quota = positiveNumber(quotaText), period = positiveNumber(periodText);
  return quota > 0 && period > 0 ? quota / period : 0;
}

// One hierarchy holding the CPU controller: where it is mounted and which
// of its groups the mount shows as its top.
struct CpuHierarchy {
  bool v2;
  std::string root, mountPoint;
};

std::vector<CpuHierarchy> cpuHierarchies(const std::string &mountinfo) {
  std::vector<CpuHierarchy> found;
  for (const std::string &line : split(mountinfo, '\n')) {
    const std::vector<std::string> w = words(line);
    const auto dash = std::find(w.begin(), w.end(), "-");
    if (dash == w.end() || dash - w.begin() < 5 || w.end() - dash < 4) continue;
    const std::string &type = dash[1];
    const bool v2 = type == "cgroup2";
    if (!v2 && !(type == "cgroup" && contains(split(dash[3], ','), "cpu"))) continue;
    found.push_back({v2, unescaped(w[3]), unescaped(w[4])});
  }
  return found;
}

// The folders of the process's group and of the groups above it up to the
// mount point, the group's own first; empty when the process's group is
// not under the mounted part.
std::vector<std::string> groupFolders(const CpuHierarchy &h, const std::string &group) {
  std::string below;
  if (h.root == "/") {
    below = group;
  } else if (group == h.root) {
    below = "/";
  } else if (group.compare(0, h.root.size() + 1, h.root + "/") == 0) {
    below = group.substr(h.root.size());
  } else {
    return {};
  }
  std::vector<std::string> folders;
  std::string base = h.mountPoint;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::vector<std::string> parts;
  for (const std::string &p : split(below, '/'))
    if (!p.empty() && p != ".") {
      if (p == "..") return {};
      parts.push_back(p);
    }
  for (size_t n = parts.size() + 1; n-- > 0;) {
    std::string folder = base;
    for (size_t k = 0; k < n; k++) folder += "/" + parts[k];
    folders.push_back(folder);
  }
  return folders;
}

std::string fileText(const std::string &path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

double cgroupCpuQuota(const std::string &mountinfo, const std::string &cgroup,
                      const std::function<std::string(const std::string &)> &readFile) {
  double least = 0;
  for (const CpuHierarchy &h : cpuHierarchies(mountinfo)) {
    // The process's group in this hierarchy: "0::PATH" in cgroup v2,
    // "ID:CONTROLLERS:PATH" with "cpu" among the controllers in v1.
    for (const std::string &line : split(cgroup, '\n')) {
      const size_t first = line.find(':'), second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string id = line.substr(0, first);
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const bool ours = h.v2 ? id == "0" && controllers.empty()
                             : contains(split(controllers, ','), "cpu");
      if (!ours) continue;
      for (const std::string &folder : groupFolders(h, line.substr(second + 1))) {
        const double quota = h.v2 ? quotaV2(readFile(folder + "/cpu.max"))
                                  : quotaV1(readFile(folder + "/cpu.cfs_quota_us"),
                                            readFile(folder + "/cpu.cfs_period_us"));
        if (quota > 0 && (least == 0 || quota < least)) least = quota;
      }
    }
  }
  return least;
}

int affinityCpus() {
  // A mask large enough for the machine's CPUs, grown while the system
  // finds it too small.
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t *set = CPU_ALLOC(size);
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const bool tooSmall = got != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (count > 0) return count;
    if (!tooSmall) break;
  }
  return (int)std::max(1u, std::thread::hardware_concurrency());
}

int availableCpus() {
  const int cpus = affinityCpus();
  const double quota = cgroupCpuQuota(fileText("/proc/self/mountinfo"),
                                      fileText("/proc/self/cgroup"), fileText);
  if (quota <= 0) return cpus;
  return std::max(1, std::min(cpus, (int)std::ceil(quota)));
}
