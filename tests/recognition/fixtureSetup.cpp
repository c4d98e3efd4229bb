// Makes the detectors that several recognition tests start from, once per
// build tree, before those tests run: ctest runs this program as the setup
// of their test fixture, so that no test spends its time waiting for
// another one to learn them. Each test still makes what it misses itself
// (when run outside ctest, or after a binary was rebuilt).
//
// fixture-setup <set>...  with the sets fish, fish-resampled, fish-laplace,
// fish-patch and suite.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <functional>
#include <string>

#include "fishFixture.h"
#include "suiteFixture.h"

int main(int argc, char **argv) {
  // The tools it starts run offscreen, as under the Qt tests' main.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::map<std::string, std::function<std::string()>> sets = {
      {"fish", [] { return makeFishFixture("", "two"); }},
      {"fish-resampled", [] { return makeFishFixture("", "two", {"-resample"}); }},
      {"fish-laplace",
       [] { return makeFishFixture("", "two", {"-cue", "HesLap/SIFT", "-q", "0.002"}); }},
      {"fish-patch", [] { return makePatchFixture(""); }},
      {"suite", [] { return makeSuiteFixture(""); }},
  };
  if (argc < 2) {
    std::fprintf(stderr, "usage: fixture-setup <set>...\n");
    return 2;
  }
  for (int i = 1; i < argc; i++) {
    const auto set = sets.find(argv[i]);
    const std::string problem = set == sets.end() ? "no such set" : set->second();
    if (!problem.empty()) {
      std::fprintf(stderr, "fixture-setup: %s: %s\n", argv[i], problem.c_str());
      return 1;
    }
  }
  return 0;
}
