// Time of one descriptor computation per family on a 31 x 31 patch.

#include <benchmark/benchmark.h>

#include <random>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "features/corner.h"
#include "features/patchMask.h"

namespace {

// One signature for every descriptor routine lets a single runner time each family; the return
// value is ignored.
typedef int (*Routine)(ImageContent *, CornerDescriptor *);

// state.range(0) is the patch side, and initPatchMask is called with the same side before the
// patch is built.
void runFamily(benchmark::State &state, Routine routine) {
  const int side = (int)state.range(0);
  initPatchMask(side);
  ImageContent patch(side, side);
  std::mt19937 gen(1);
  // The fixed seed fills the patch with the same integer values from 0 to 255 in every run.
  for (uint k = 0; k < patch.size(); ++k) patch.fel[0][k] = (float)(gen() % 256);
  // A single record is reused, so each iteration writes into the same object.
  CornerDescriptor record;
  for (auto _ : state) {
    routine(&patch, &record);
    benchmark::DoNotOptimize(record.vec);
  }
}

}  // namespace

// BENCHMARK_CAPTURE names each run after its second argument and passes the routine to runFamily.
BENCHMARK_CAPTURE(runFamily, stf, computeSteerableFilters)->Arg(31)->Arg(41);
BENCHMARK_CAPTURE(runFamily, dinv, computeDiffInvariants)->Arg(31);
BENCHMARK_CAPTURE(runFamily, mom, computeMoments)->Arg(31);
BENCHMARK_CAPTURE(runFamily, cf, computeComplexFilters)->Arg(31);
BENCHMARK_CAPTURE(runFamily, spin, computeSpin)->Arg(31);
BENCHMARK_CAPTURE(runFamily, sift, computeSift)->Arg(31);
BENCHMARK_CAPTURE(runFamily, gloh, computeGloh)->Arg(31);
BENCHMARK_CAPTURE(runFamily, sc, computeShapeContext)->Arg(31);
BENCHMARK_CAPTURE(runFamily, pca, computeGradientPca)->Arg(31);
