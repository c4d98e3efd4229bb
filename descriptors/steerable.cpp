// Steerable-filter and differential-invariant descriptors: Gaussian
// derivatives up to the fourth order taken at the patch centre.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"
#include "descriptors/steerableSums_avx2.h"

using descriptor_detail::rejectInput;

namespace {

typedef const double (*Kernel)[KERNEL_SIDE];

// A kernel and whether it is read transposed (the y derivatives are the
// transposed x kernels).
struct KernelUse {
  Kernel kernel;
  bool transposed;
};

// Correlations of the patch with several kernels whose centre lies on the
// patch centre (a 41 x 41 patch uses every kernel element, smaller patches
// the central part). Pixels farther than gsize from the centre have no
// weight. Each product is formed in extended precision and added to a float
// sum, pixel by pixel in row order. The sums of the different kernels do not
// depend on each other and advance together, pixel by pixel, so that one
// long chain of dependent additions per kernel overlaps with the others.
template <int count>
void kernelResponses(ImageContent *patch, const KernelUse (&uses)[count], float *out) {
  for (int u = 0; u < count; ++u) out[u] = 0.0f;
  if (!ImageContent::isGreyFloat(patch)) return;
  const int rows = (int)patch->y(), cols = (int)patch->x();
  const int rowShift = gsize - rows / 2, colShift = gsize - cols / 2;
  float sums[count] = {};
  for (int r = 0; r < rows; ++r) {
    const int kr = r + rowShift;
    if (kr < 0 || kr >= KERNEL_SIDE) continue;
    for (int c = 0; c < cols; ++c) {
      const int kc = c + colShift;
      if (kc < 0 || kc >= KERNEL_SIDE) continue;
      const float value = patch->fel[r][c];
      for (int u = 0; u < count; ++u) {
        const double k = uses[u].transposed ? uses[u].kernel[kc][kr] : uses[u].kernel[kr][kc];
        sums[u] = extendedStep(sums[u], value, k);
      }
    }
  }
  for (int u = 0; u < count; ++u) out[u] = sums[u];
}

float kernelResponse(ImageContent *patch, Kernel kernel, bool transposed) {
  const KernelUse use[1] = {{kernel, transposed}};
  float response;
  kernelResponses(patch, use, &response);
  return response;
}

const int kSteerableLength = kRawSteerable;
const int kInvariantLength = kRawInvariants;

}  // namespace

float responseLX(ImageContent *patch) { return kernelResponse(patch, LX, false); }
float responseLY(ImageContent *patch) { return kernelResponse(patch, LX, true); }
float responseLXX(ImageContent *patch) { return kernelResponse(patch, LXX, false); }
float responseLYY(ImageContent *patch) { return kernelResponse(patch, LXX, true); }
float responseLXY(ImageContent *patch) { return kernelResponse(patch, LXY, false); }
float responseLXXX(ImageContent *patch) { return kernelResponse(patch, LXXX, false); }
float responseLYYY(ImageContent *patch) { return kernelResponse(patch, LXXX, true); }
float responseLXXY(ImageContent *patch) { return kernelResponse(patch, LXXY, false); }
float responseLXYY(ImageContent *patch) { return kernelResponse(patch, LXXY, true); }
float responseLXXXX(ImageContent *patch) { return kernelResponse(patch, LXXXX, false); }
float responseLYYYY(ImageContent *patch) { return kernelResponse(patch, LXXXX, true); }
float responseLXXXY(ImageContent *patch) { return kernelResponse(patch, LXXXY, false); }
float responseLXYYY(ImageContent *patch) { return kernelResponse(patch, LXXXY, true); }
float responseLXXYY(ImageContent *patch) { return kernelResponse(patch, LXXYY, false); }

namespace {

// Lx Ly Lxx Lxy Lyy Lxxx Lxxy Lxyy Lyyy Lxxxx Lxxxy Lxxyy Lxyyy Lyyyy
const KernelUse kSteerableUses[kRawSteerable] = {
    {LX, false},   {LX, true},     {LXX, false},   {LXY, false},  {LXX, true},
    {LXXX, false}, {LXXY, false},  {LXXY, true},   {LXXX, true},  {LXXXX, false},
    {LXXXY, false}, {LXXYY, false}, {LXXXY, true}, {LXXXX, true}};

// The weights of the fourteen kernels for every pixel of a patch size that
// lies under the kernels, pixel by pixel in row order, sixteen doubles a
// pixel (the last two 0), as the vector sums read them, and each row's
// largest weight magnitude of every lane.
struct SteerableWeights {
  int firstRow, endRow, firstCol, endCol;
  std::vector<double> weights, largest;
  const double *row(int r) const {
    return weights.data() + (long)(r - firstRow) * (endCol - firstCol) * kSteerableLanes;
  }
  const double *largestOfRow(int r) const {
    return largest.data() + (long)(r - firstRow) * kSteerableLanes;
  }
};

SteerableWeights makeSteerableWeights(int rows, int cols) {
  SteerableWeights w;
  const int rowShift = gsize - rows / 2, colShift = gsize - cols / 2;
  w.firstRow = std::max(0, -rowShift);
  w.endRow = std::max(w.firstRow, std::min(rows, KERNEL_SIDE - rowShift));
  w.firstCol = std::max(0, -colShift);
  w.endCol = std::max(w.firstCol, std::min(cols, KERNEL_SIDE - colShift));
  w.weights.assign((size_t)(w.endRow - w.firstRow) * (w.endCol - w.firstCol) * kSteerableLanes,
                   0.0);
  w.largest.assign((size_t)(w.endRow - w.firstRow) * kSteerableLanes, 0.0);
  double *out = w.weights.data();
  for (int r = w.firstRow; r < w.endRow; ++r) {
    double *largest = w.largest.data() + (size_t)(r - w.firstRow) * kSteerableLanes;
    for (int c = w.firstCol; c < w.endCol; ++c, out += kSteerableLanes) {
      const int kr = r + rowShift, kc = c + colShift;
      for (int u = 0; u < kRawSteerable; ++u) {
        const KernelUse &use = kSteerableUses[u];
        out[u] = use.transposed ? use.kernel[kc][kr] : use.kernel[kr][kc];
        largest[u] = std::max(largest[u], std::fabs(out[u]));
      }
    }
  }
  return w;
}

// One table per patch size, made once and kept for the process (never
// destroyed, so that a worker still describing at exit finds it); each
// thread remembers the one it used last.
const SteerableWeights &steerableWeights(int rows, int cols) {
  thread_local int lastRows = -1, lastCols = -1;
  thread_local const SteerableWeights *last = nullptr;
  if (last && rows == lastRows && cols == lastCols) return *last;
  static std::mutex lock;
  static auto *tables = new std::map<std::pair<int, int>, std::unique_ptr<SteerableWeights>>;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto &slot = (*tables)[{rows, cols}];
    if (!slot) slot.reset(new SteerableWeights(makeSteerableWeights(rows, cols)));
    last = slot.get();
  }
  lastRows = rows;
  lastCols = cols;
  return *last;
}

}  // namespace

void rawSteerable(ImageContent *patch, float *v) {
  if (!ImageContent::isGreyFloat(patch) || !steerableSumsVectorReady()) {
    kernelResponses(patch, kSteerableUses, v);
    return;
  }
  // The same steps, sixteen sums side by side (see steerableSums_avx2.h).
  const SteerableWeights &w = steerableWeights((int)patch->y(), (int)patch->x());
  // The two spare lanes start at 1 (weight 0 keeps them there), which the
  // vector check takes in its stride; the fourteen sums start at 0.
  float sums[kSteerableLanes] = {};
  for (int u = kRawSteerable; u < kSteerableLanes; ++u) sums[u] = 1.0f;
  for (int r = w.firstRow; r < w.endRow; ++r)
    steerableSumsAvx2(&patch->fel[r][w.firstCol], w.row(r), w.largestOfRow(r),
                      w.endCol - w.firstCol, sums);
  for (int u = 0; u < kRawSteerable; ++u) v[u] = sums[u];
}

int computeSteerableFilters(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kSteerableLength, "computeSteerableFilters");
  record->allocVec(kSteerableLength);
  rawSteerable(patch, record->vec);
  return 0;
}

void rawDiffInvariants(ImageContent *patch, float *out) {
  float v[kSteerableLength];
  rawSteerable(patch, v);
  diffInvariantsFromDerivatives(v, out);
}

void diffInvariantsFromDerivatives(const float *v, float *out) {
  const float Lx = v[0], Ly = v[1], Lxx = v[2], Lxy = v[3], Lyy = v[4];
  const float Lxxx = v[5], Lxxy = v[6], Lxyy = v[7], Lyyy = v[8];
  const float Lxxxx = v[9], Lxxxy = v[10], Lxxyy = v[11], Lxyyy = v[12], Lyyyy = v[13];

  const float g = std::sqrt(Lx * Lx + Ly * Ly);
  const float G = g * g * g;
  const float Lx2 = Lx * Lx, Ly2 = Ly * Ly, Lx3 = Lx2 * Lx, Ly3 = Ly2 * Ly;

  double d[kInvariantLength];
  d[0] = Lx2 + Ly2;
  d[1] = Lxx + Lyy;
  d[2] = Lx2 * Lxx + 2.0f * Lx * Ly * Lxy + Ly2 * Lyy;
  d[3] = Lxx * Lxx + 2.0f * Lxy * Lxy + Lyy * Lyy;
  // The remaining invariants are divided by the cube of the gradient
  // magnitude; without a gradient they are 0.
  if (G > 0.0f) {
    d[4] = (Lxxx * Ly3 - 3.0f * Lxxy * Lx * Ly2 + 3.0f * Lxyy * Lx2 * Ly - Lyyy * Lx3) / G;
    d[5] = (Lxxx * Lx * Ly2 + Lxxy * (Ly3 - 2.0f * Lx2 * Ly) + Lxyy * (Lx3 - 2.0f * Lx * Ly2) +
            Lyyy * Lx2 * Ly) / G;
    d[6] = (Lxxx * Lx2 * Ly + Lxxy * (2.0f * Lx * Ly2 - Lx3) + Lxyy * (Ly3 - 2.0f * Lx2 * Ly) -
            Lyyy * Lx * Ly2) / G;
    d[7] = (Lxxx * Lx3 + 3.0f * Lxxy * Lx2 * Ly + 3.0f * Lxyy * Lx * Ly2 + Lyyy * Ly3) / G;
    d[8] = (Lxx * Lx * Ly + Lxy * Ly2 - Lxy * Lx2 - Lyy * Lx * Ly) / G;
    d[9] = (Lxx * Ly2 - 2.0f * Lxy * Lx * Ly + Lyy * Lx2) / G;
    d[10] = (Lxxxx * Ly2 * Ly2 - 4.0f * Lxxxy * Lx * Ly3 + 6.0f * Lxxyy * Lx2 * Ly2 -
             4.0f * Lxyyy * Lx3 * Ly + Lyyyy * Lx2 * Lx2) / G;
    d[11] = (Lxxxx * Lx2 * Lx2 + 4.0f * Lxxxy * Lx3 * Ly + 6.0f * Lxxyy * Lx2 * Ly2 +
             4.0f * Lxyyy * Lx * Ly3 + Lyyyy * Ly2 * Ly2) / G;
  } else {
    for (int i = 4; i < kInvariantLength; ++i) d[i] = 0.0;
  }

  for (int i = 0; i < kInvariantLength; ++i) {
    const float value = (float)d[i];
    // A near-zero gradient can push a quotient beyond float range.
    out[i] = std::isfinite(value) ? value : 0.0f;
  }
}

int computeDiffInvariants(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kInvariantLength, "computeDiffInvariants");
  record->allocVec(kInvariantLength);
  rawDiffInvariants(patch, record->vec);
  record->changeBase(dinv_base);
  return 0;
}
