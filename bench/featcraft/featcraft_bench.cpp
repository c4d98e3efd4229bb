// Whole-process time of featcraft's main job on the 800x600 photo: the
// Hessian-affine detector with SIFT descriptors, from reading the image to
// writing the feature file (the process is started for every iteration).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A scratch directory for the feature files, removed at exit.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char pattern[] = "/tmp/featcraft_bench_XXXXXX";
    const char *made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~ScratchDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

std::string workDir() {
  static ScratchDir dir;
  return dir.path.empty() ? std::string("/tmp") : dir.path;
}

void runFeatcraft(benchmark::State &state, const std::string &detector,
                  const std::string &descriptor) {
  const std::string command = std::string(FEATCRAFT_BINARY) + " " + detector + " " + descriptor +
                              " -i " BENCH_DATA_DIR "/building_800x600.png -o1 " + workDir() +
                              "/out > /dev/null";
  for (auto _ : state) {
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("featcraft failed");
      break;
    }
  }
}

void BM_HessianAffineSift(benchmark::State &state) { runFeatcraft(state, "-hesaff", "-sift"); }
void BM_HarrisAffineSift(benchmark::State &state) { runFeatcraft(state, "-haraff", "-sift"); }
void BM_HessianLaplaceGloh(benchmark::State &state) { runFeatcraft(state, "-heslap", "-gloh"); }

BENCHMARK(BM_HessianAffineSift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HarrisAffineSift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HessianLaplaceGloh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
