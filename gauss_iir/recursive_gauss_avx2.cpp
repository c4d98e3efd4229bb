// The AVX2 build of the recursive Gaussian line filter: the shared code of
// recursive_lanes.h inlined into functions compiled for AVX2.
#include "gauss_iir/recursive_lanes.h"

using recursive_lanes::filterLanes;

__attribute__((target("avx2"))) void filterLanesAvx2(const float *x, long xs, float *y, long ys,
                                                     int n, int lanes,
                                                     const recursive_lanes::Coefficients &k,
                                                     double *ring) {
  filterLanes<0>(x, xs, y, ys, n, lanes, k, ring);
}

__attribute__((target("avx2"))) void filterSixteenLanesAvx2(const float *x, long xs, float *y,
                                                            long ys, int n,
                                                            const recursive_lanes::Coefficients &k,
                                                            double *ring) {
  filterLanes<16>(x, xs, y, ys, n, 16, k, ring);
}
