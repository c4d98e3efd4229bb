// The CPUs a process may run on: its affinity mask, lowered by a cgroup
// CPU quota (read from mountinfo, the process's cgroup line and the
// quota files, here given as text).
#include "ImageContent/cpuCount.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A cgroup v2 line of mountinfo. After the " - " separator the filesystem type is cgroup2, and its
// mount point /sys/fs/cgroup is where the cpu.max paths of the v2 rows below begin.
const char *kV2Mount = "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// A cgroup v1 mount whose options name only the cpu controller, so the v1 quota paths of the rows
// that use it start at /sys/fs/cgroup/cpu.
const char *kV1CpuMount = "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
// A v1 mount with cpu and cpuacct together. The comma stays in the mount point, as the quota paths
// of the row using it show.
const char *kV1BothMount =
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";
// Mounts without the cpu controller: an ext4 root and a v1 memory hierarchy. The quota search has
// to pass over them, even where the memory group holds files named like the CPU quota files.
const char *kOtherMounts =
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

// One case: the mountinfo and /proc/self/cgroup texts, the files the search may read with their
// contents, and the expected quota in CPUs, where 0 means no quota was found.
struct QuotaRow {
  const char *what;
  std::string mountinfo, cgroup;
  std::map<std::string, std::string> files;
  double quota;
};

TEST(CpuCount, CgroupQuotaIsReadFromTheProcesssGroup) {
  const std::vector<QuotaRow> rows = {
      {"v2 quota of one and a half CPUs", kV2Mount, "0::/job\n",
       {{"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}, 1.5},
      {"v2 without a quota", kV2Mount, "0::/job\n",
       {{"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}}, 0},
      {"v2 quota of a parent group", kV2Mount, "0::/job/step\n",
       {{"/sys/fs/cgroup/job/step/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/job/cpu.max", "200000 100000\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
       2},
      {"v2, the smallest quota on the way up", kV2Mount, "0::/a/b\n",
       {{"/sys/fs/cgroup/a/b/cpu.max", "50000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
       0.5},
      {"v2 in its own namespace (a container)", kV2Mount, "0::/\n",
       {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3},
      {"v2, no file to read", kV2Mount, "0::/job\n", {}, 0},
      {"v2, a quota that is not a number", kV2Mount, "0::/job\n",
       {{"/sys/fs/cgroup/job/cpu.max", "lots 100000\n"}}, 0},
      {"v2, a zero period", kV2Mount, "0::/job\n",
       {{"/sys/fs/cgroup/job/cpu.max", "100000 0\n"}}, 0},
      {"v1 quota, cpu mounted alone", std::string(kOtherMounts) + kV1CpuMount,
       "4:memory:/m\n1:cpu:/batch\n",
       {{"/sys/fs/cgroup/cpu/batch/cpu.cfs_quota_us", "250000\n"},
        {"/sys/fs/cgroup/cpu/batch/cpu.cfs_period_us", "100000\n"}},
       2.5},
      {"v1 without a quota", kV1BothMount, "3:cpu,cpuacct:/batch\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 mount showing the group itself",
       "40 31 0:29 /docker/abc /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpuacct,cpu\n",
       "2:cpuacct,cpu:/docker/abc\n",
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       1},
      {"a group outside the mounted part", "40 31 0:29 /docker/abc /c ro - cgroup cgroup rw,cpu\n",
       "2:cpu:/other\n",
       {{"/c/cpu.cfs_quota_us", "100000\n"}, {"/c/cpu.cfs_period_us", "100000\n"}}, 0},
      {"the memory controller's quota files are not the CPU's",
       std::string(kOtherMounts), "4:memory:/m\n",
       {{"/sys/fs/cgroup/memory/m/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/memory/m/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 and v2 both set: the smaller", std::string(kV1CpuMount) + kV2Mount,
       "1:cpu:/x\n0::/y\n",
       {{"/sys/fs/cgroup/cpu/x/cpu.cfs_quota_us", "600000\n"},
        {"/sys/fs/cgroup/cpu/x/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/y/cpu.max", "400000 100000\n"}},
       4},
      {"a mount point with a space", "30 22 0:26 / /cg\\040two rw - cgroup2 cgroup2 rw\n",
       "0::/j\n", {{"/cg two/j/cpu.max", "100000 100000\n"}}, 1},
      {"nothing mounted", "", "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "100000 100000\n"}},
       0},
  };
  // cgroupCpuQuota reads files only through the lambda it is given. Here the lambda answers from
  // the row's map and gives an empty string for any other path, which is how the "no file to read"
  // row has nothing to find.
  for (const QuotaRow &row : rows) {
    const auto read = [&](const std::string &path) {
      const auto it = row.files.find(path);
      return it == row.files.end() ? std::string() : it->second;
    };
    // Expected quotas are quota over period, for example 150000 / 100000 = 1.5. Where several
    // levels or both cgroup versions set one, the smallest counts: 50000 / 100000 = 0.5 under a
    // parent allowing 4.
    EXPECT_DOUBLE_EQ(cgroupCpuQuota(row.mountinfo, row.cgroup, read), row.quota) << row.what;
  }
}

// Reads a whole file into a string through its stream buffer, for the /proc files and quota files
// of the running process.
std::string fileText(const char *path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The count follows the calling thread's affinity mask, set here to one
// and to two of the CPUs it had, and put back afterwards.
TEST(CpuCount, FollowsTheAffinityMask) {
  cpu_set_t had;
  CPU_ZERO(&had);
  // sizeof had passes the full cpu_set_t, so masks of up to CPU_SETSIZE CPUs fit. A failure here
  // stops the test before any mask is changed.
  ASSERT_EQ(sched_getaffinity(0, sizeof had, &had), 0);
  const int all = CPU_COUNT(&had);
  EXPECT_EQ(affinityCpus(), all);
  // The quota comes from this machine's real files, so the expectation holds both inside and
  // outside a cgroup limit.
  const double quota = cgroupCpuQuota(
      fileText("/proc/self/mountinfo"), fileText("/proc/self/cgroup"),
      [](const std::string &path) { return fileText(path.c_str()); });
  // A quota is rounded up and then clamped between 1 and the affinity count. With 4 CPUs a quota
  // of 1.5 gives min(4, 2) = 2, a quota of 0.5 gives 1, and no quota (0) leaves all 4.
  const auto expected = [&](int cpus) {
    return quota > 0 ? std::max(1, std::min(cpus, (int)std::ceil(quota))) : cpus;
  };
  EXPECT_EQ(availableCpus(), expected(all));
  // Takes the first two CPUs in the mask. On a machine with one CPU only one is found, and the
  // loop below runs once.
  std::vector<int> mine;
  for (int c = 0; c < CPU_SETSIZE && mine.size() < 2; c++)
    if (CPU_ISSET(c, &had)) mine.push_back(c);
  for (size_t n = 1; n <= mine.size(); n++) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t k = 0; k < n; k++) CPU_SET(mine[k], &some);
    // Narrowing the mask to n CPUs must change both counts, while the quota computed above stays
    // the same.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(affinityCpus(), (int)n);
    EXPECT_EQ(availableCpus(), expected((int)n)) << n << " CPUs";
  }
  // Puts the original mask back, so that later tests in this process run on all the CPUs they had.
  ASSERT_EQ(sched_setaffinity(0, sizeof had, &had), 0);
  EXPECT_EQ(affinityCpus(), all);
}

}  // namespace
