#ifndef IMAGECONTENT_CPUCOUNT_H
#define IMAGECONTENT_CPUCOUNT_H

// How many CPUs the process may run on: the CPUs of its affinity mask
// (taskset, a batch queue's pinning), lowered to its control group's CPU
// quota where one is set (a container's CPU limit), rounded up; at least 1.
// Worked out anew at every call (parallelFor reads it once).

#include <functional>
#include <string>

int availableCpus();

// The CPUs of the calling thread's affinity mask (at least 1).
int affinityCpus();

// The CPU quota of the process's control group and of the groups above it,
// the smallest one, in CPUs (quota / period, not rounded); 0 when none is
// set. `mountinfo` and `cgroup` are the texts of /proc/self/mountinfo and
// /proc/self/cgroup; readFile(path) gives a file's text, empty when it
// cannot be read. Both cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us with
// cpu.cfs_period_us) hierarchies are read.
double cgroupCpuQuota(const std::string &mountinfo, const std::string &cgroup,
                      const std::function<std::string(const std::string &)> &readFile);

#endif
