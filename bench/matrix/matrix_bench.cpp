// Speed of the singular value decomposition and the inverse of a 200 x 200
// random matrix.

#include <benchmark/benchmark.h>

#include "matrix/matrix.h"

namespace {

// A fixed-seed linear congruential sequence gives the same matrix in every run; indexes here run
// from 1 to n.
Matrix randomSquare(int n) {
  Matrix a(n, n);
  unsigned seed = 12345;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) {
      // Unsigned arithmetic wraps modulo 2^32, so the sequence is fully defined.
      seed = seed * 1103515245u + 12345u;
      // The remainder lies in 0..20000, so entries run from -10 to 10 in steps of 0.001. A
      // remainder of 15000 gives 5.0.
      a(i, j) = static_cast<double>((seed >> 8) % 20001) / 1000.0 - 10.0;
    }
  return a;
}

void BM_Svd(benchmark::State &state) {
  Matrix a = randomSquare(static_cast<int>(state.range(0)));
  // The outputs are declared once and reused by every decomposition.
  Matrix U, D, V;
  for (auto _ : state) {
    a.svd(U, D, V);
    benchmark::DoNotOptimize(D.m);
  }
}
BENCHMARK(BM_Svd)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Inverse(benchmark::State &state) {
  Matrix a = randomSquare(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Matrix inv = a.inverse();
    benchmark::DoNotOptimize(inv.m);
  }
}
BENCHMARK(BM_Inverse)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
