// Fixed small-kernel smoothing and derivative filters.
//
// Every pass computes, for each line of length N, out[j] = sum of w(k) *
// in[clamp(j + k)]: samples beyond either end take the end sample's value. The
// weights of the taps that land on an end sample are added into one weight,
// rounded to the kernel's four decimals (0.135 = 0.03 + 0.105), so that a
// border position is one product per distinct sample. Within a position the
// products are summed in double precision, in order of the sample index, and
// the sum is stored as a float.
#include "gauss_iir/fixed_kernels.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "ImageContent/checkedRows.h"
#include "ImageContent/vectorPaths.h"
#include "gauss_iir/filter_args.h"
#include "gauss_iir/fixed_kernels_avx2.h"

namespace {

struct FixedKernel {
  int first;                     // offset of weights[0]
  std::vector<double> weights;   // in order of offset
  int zeroEnds;                  // positions at each end whose output is 0
  bool endWeightException;       // -0.243 as the end sample's own weight at both ends
  int last() const { return first + (int)weights.size() - 1; }
};

const FixedKernel sqrt2Kernel{-3, {0.03, 0.105, 0.222, 0.286, 0.222, 0.105, 0.03}, 0, false};
const FixedKernel smooth9Kernel{
    -4, {0.0276, 0.0663, 0.1238, 0.1802, 0.2042, 0.1802, 0.1238, 0.0663, 0.0276}, 0, false};
const FixedKernel second7Kernel{-3, {0.056, 0.1051, -0.0471, -0.2281, -0.0471, 0.1051, 0.056}, 0, false};
const FixedKernel second9Kernel{
    -5, {0.128, 0.216, 0.216, 0, -0.317, -0.485, -0.317, 0, 0.216, 0.216, 0.128}, 0, true};
const FixedKernel first6Kernel{-3, {-0.0133, -0.108, -0.242, 0, 0.242, 0.108, 0.0133}, 0, false};
const FixedKernel first4Kernel{-1, {-0.1213, -0.242, 0.242, 0.1213}, 0, false};
const FixedKernel smooth5Kernel{-2, {0.0545, 0.2442, 0.4026, 0.2442, 0.0545}, 0, false};
const FixedKernel smooth3Kernel{-1, {0.1664, 0.6672, 0.1664}, 0, false};
const FixedKernel first9Kernel{
    -4, {-0.027, -0.0486, -0.0605, -0.044, 0, 0.044, 0.0605, 0.0486, 0.027}, 2, false};

const double endWeightOfSecond9 = -0.243;

// A folded weight as the decimal constant it stands for.
double roundToKernelDecimals(double sum) { return std::nearbyint(sum * 1e4) / 1e4; }

struct Tap {
  int index;
  double weight;
};

// The products that make output position j of a line of n samples, in order
// of sample index.
std::vector<Tap> tapsAt(const FixedKernel &kernel, int j, int n) {
  std::vector<Tap> taps;
  if (j < kernel.zeroEnds || j >= n - kernel.zeroEnds) return taps;
  const int count = (int)kernel.weights.size();
  int t = 0;
  while (t < count) {
    int index = std::min(std::max(j + kernel.first + t, 0), n - 1);
    double sum = 0.0;
    int grouped = 0;
    for (; t < count && std::min(std::max(j + kernel.first + t, 0), n - 1) == index; t++, grouped++)
      sum += kernel.weights[t];
    double weight = grouped > 1 ? roundToKernelDecimals(sum) : sum;
    if (kernel.endWeightException && n > 1 && ((j == 0 && index == 0) || (j == n - 1 && index == n - 1)))
      weight = endWeightOfSecond9;
    if (weight != 0.0) taps.push_back({index, weight});
  }
  return taps;
}

// Positions [begin, end) of a line of n samples that need no clamping.
void interiorRange(const FixedKernel &kernel, int n, int &begin, int &end) {
  begin = std::max(kernel.zeroEnds, -kernel.first);
  end = std::min(n - kernel.zeroEnds, n - kernel.last());
  if (end < begin) end = begin;
}

// The non-zero taps of the plain kernel as (offset, weight), in offset order.
struct InteriorTaps {
  int count = 0;
  int offsets[16];
  double weights[16];
  explicit InteriorTaps(const FixedKernel &kernel) {
    for (size_t t = 0; t < kernel.weights.size(); t++)
      if (kernel.weights[t] != 0.0) {
        offsets[count] = kernel.first + (int)t;
        weights[count] = kernel.weights[t];
        count++;
      }
  }
};

// Interior of one line: out[j] for j in [begin, end), all taps inside the
// line. The tap count is a template parameter so that the sum is unrolled;
// each position sums its products in offset order.
template <int N>
void interiorOfLineScalar(const float *line, float *out, int begin, int end, const int *offsets,
                          const double *weights) {
  for (int j = begin; j < end; j++) {
    double sum = weights[0] * line[j + offsets[0]];
    for (int t = 1; t < N; t++) sum += weights[t] * line[j + offsets[t]];
    out[j] = (float)sum;
  }
}

// One output row of a pass along y: out[x] = sum of weights[t] * rows[t][x].
template <int N>
void weightedRowsScalar(const float *const *rows, const double *weights, float *out, int from,
                        int w) {
  for (int x = from; x < w; x++) {
    double sum = weights[0] * rows[0][x];
    for (int t = 1; t < N; t++) sum += weights[t] * rows[t][x];
    out[x] = (float)sum;
  }
}

// The interior of one line: the AVX2 loop where allowed, the scalar loop for
// the rest.
void interiorOfLineAnyCount(const float *line, float *out, int begin, int end, const InteriorTaps &taps) {
  const int *o = taps.offsets;
  const double *wt = taps.weights;
  if (vectorPathsEnabled()) begin = interiorOfLineAvx2(line, out, begin, end, o, wt, taps.count);
  switch (taps.count) {
    case 2: return interiorOfLineScalar<2>(line, out, begin, end, o, wt);
    case 3: return interiorOfLineScalar<3>(line, out, begin, end, o, wt);
    case 4: return interiorOfLineScalar<4>(line, out, begin, end, o, wt);
    case 5: return interiorOfLineScalar<5>(line, out, begin, end, o, wt);
    case 6: return interiorOfLineScalar<6>(line, out, begin, end, o, wt);
    case 7: return interiorOfLineScalar<7>(line, out, begin, end, o, wt);
    case 8: return interiorOfLineScalar<8>(line, out, begin, end, o, wt);
    case 9: return interiorOfLineScalar<9>(line, out, begin, end, o, wt);
    default:
      for (int j = begin; j < end; j++) {
        double sum = wt[0] * line[j + o[0]];
        for (int t = 1; t < taps.count; t++) sum += wt[t] * line[j + o[t]];
        out[j] = (float)sum;
      }
  }
}

// One output row of a pass along y, likewise.
void weightedRowsAnyCount(const float *const *rows, const double *weights, int count, float *out, int w) {
  if (count == 0) {
    memset(out, 0, (size_t)w * sizeof(float));
    return;
  }
  const int from = vectorPathsEnabled() ? weightedRowsAvx2(rows, weights, count, out, w) : 0;
  switch (count) {
    case 1: return weightedRowsScalar<1>(rows, weights, out, from, w);
    case 2: return weightedRowsScalar<2>(rows, weights, out, from, w);
    case 3: return weightedRowsScalar<3>(rows, weights, out, from, w);
    case 4: return weightedRowsScalar<4>(rows, weights, out, from, w);
    case 5: return weightedRowsScalar<5>(rows, weights, out, from, w);
    case 6: return weightedRowsScalar<6>(rows, weights, out, from, w);
    case 7: return weightedRowsScalar<7>(rows, weights, out, from, w);
    case 8: return weightedRowsScalar<8>(rows, weights, out, from, w);
    case 9: return weightedRowsScalar<9>(rows, weights, out, from, w);
    default:
      for (int x = from; x < w; x++) {
        double sum = weights[0] * rows[0][x];
        for (int t = 1; t < count; t++) sum += weights[t] * rows[t][x];
        out[x] = (float)sum;
      }
  }
}

// The input itself, or a copy of it when the output is the same plane.
const float *readableInput(const float *in, const float *out, size_t count, std::vector<float> &copy) {
  if (in != out) return in;
  copy.assign(in, in + count);
  return copy.data();
}

// The taps of the border positions of a line: those before the interior
// range (head) and those from its end on (tail). Only border positions are
// asked for.
struct BorderTaps {
  int end = 0;
  std::vector<std::vector<Tap>> head, tail;
  const std::vector<Tap> &operator[](int j) const { return j < end ? head[j] : tail[j - end]; }
};

// The border taps of a line of n samples, kept per kernel and line length:
// the filters run again and again on small patches of a few sizes, where
// making the taps anew would cost more than the filtering itself. Interior
// positions take no room, so the lines of large images cost no more.
const BorderTaps &borderTaps(const FixedKernel &kernel, int n) {
  // The last few (kernel, length) pairs asked for, before the map: a patch
  // filter asks for the same two or three again and again. Map entries never
  // move, so pointers to them stay valid.
  struct Recent {
    const FixedKernel *kernel = nullptr;
    int n = -1;
    const BorderTaps *taps = nullptr;
  };
  thread_local Recent recent[4];
  thread_local int nextSlot = 0;
  for (const Recent &r : recent)
    if (r.kernel == &kernel && r.n == n) return *r.taps;
  thread_local std::map<std::pair<const FixedKernel *, int>, BorderTaps> cache;
  const auto key = std::make_pair(&kernel, n);
  auto found = cache.find(key);
  if (found == cache.end()) {
    int begin, end;
    interiorRange(kernel, n, begin, end);
    BorderTaps taps;
    taps.end = end;
    for (int j = 0; j < std::min(begin, n); j++) taps.head.push_back(tapsAt(kernel, j, n));
    for (int j = end; j < n; j++) taps.tail.push_back(tapsAt(kernel, j, n));
    found = cache.emplace(key, std::move(taps)).first;
  }
  recent[nextSlot] = {&kernel, n, &found->second};
  nextSlot = (nextSlot + 1) % 4;
  return found->second;
}

// Pass along x over every row.
void passAlongRows(const FixedKernel &kernel, const float *in, float *out, int w, int h) {
  std::vector<float> copy;
  in = readableInput(in, out, (size_t)w * h, copy);
  int begin, end;
  interiorRange(kernel, w, begin, end);
  const InteriorTaps interior(kernel);
  const BorderTaps &taps = borderTaps(kernel, w);
  for (int r = 0; r < h; r++) {
    const float *line = in + (size_t)r * w;
    float *o = out + (size_t)r * w;
    if (begin < end) interiorOfLineAnyCount(line, o, begin, end, interior);
    // The border positions: before begin and from end on (end >= begin).
    auto border = [&](int j) {
      double sum = 0.0;
      for (const Tap &tap : taps[j]) sum += tap.weight * line[tap.index];
      o[j] = (float)sum;
    };
    for (int j = 0; j < std::min(begin, w); j++) border(j);
    for (int j = end; j < w; j++) border(j);
  }
}

// The rows and weights of each output row of a pass along y over h rows.
struct ColumnTaps {
  int begin = 0, end = 0;
  InteriorTaps interior;
  const BorderTaps *border = nullptr;
  ColumnTaps(const FixedKernel &kernel, int h) : interior(kernel) {
    interiorRange(kernel, h, begin, end);
    if (begin > 0 || end < h) border = &borderTaps(kernel, h);
  }
  // Output row j into out (w floats); rowAt(i) gives input row i.
  template <class RowAt>
  void row(int j, RowAt rowAt, float *out, int w) const {
    const float *rows[16];
    double weights[16];
    int count = 0;
    if (j >= begin && j < end) {
      for (; count < interior.count; count++) {
        rows[count] = rowAt(j + interior.offsets[count]);
        weights[count] = interior.weights[count];
      }
    } else {
      for (const Tap &tap : (*border)[j]) {
        rows[count] = rowAt(tap.index);
        weights[count] = tap.weight;
        count++;
      }
    }
    weightedRowsAnyCount(rows, weights, count, out, w);
  }
};

// Pass along y over every column, walking the image row by row.
void passAlongColumns(const FixedKernel &kernel, const float *in, float *out, int w, int h) {
  std::vector<float> copy;
  in = readableInput(in, out, (size_t)w * h, copy);
  const ColumnTaps taps(kernel, h);
  for (int j = 0; j < h; j++)
    taps.row(j, [&](int i) { return in + (size_t)i * w; }, out + (size_t)j * w, w);
}

// The same passes over a plane in place, without a copy of it. Along x: a
// row at a time through a buffer.
void passAlongRowsInPlace(const FixedKernel &kernel, float *data, int w, int h) {
  std::vector<float> row((size_t)w);
  for (int r = 0; r < h; r++) {
    float *line = data + (size_t)r * w;
    passAlongRows(kernel, line, row.data(), w, 1);
    std::copy(row.begin(), row.end(), line);
  }
}

// Along y: output row j reads rows j + first .. j + last (clamped), so the
// input rows j + first .. j are kept in a ring of copies before row j is
// written over; the rows below j are still the input.
void passAlongColumnsInPlace(const FixedKernel &kernel, float *data, int w, int h) {
  const int kept = 1 - std::min(kernel.first, 0);
  std::vector<float> ring((size_t)kept * w);
  auto copyOf = [&](int i) { return ring.data() + (size_t)(i % kept) * w; };
  const ColumnTaps taps(kernel, h);
  for (int j = 0; j < h; j++) {
    float *row = data + (size_t)j * w;
    std::copy(row, row + w, copyOf(j));
    taps.row(j, [&](int i) -> const float * { return i <= j ? copyOf(i) : data + (size_t)i * w; },
             row, w);
  }
}

// One pass of a two-pass filter: a kernel along x or along y.
struct KernelPass {
  const FixedKernel &kernel;
  bool alongRows;
};
KernelPass rows(const FixedKernel &kernel) { return {kernel, true}; }
KernelPass columns(const FixedKernel &kernel) { return {kernel, false}; }

void runPass(const KernelPass &pass, const float *in, float *out, int w, int h) {
  if (in == out) {
    if (pass.alongRows) passAlongRowsInPlace(pass.kernel, out, w, h);
    else passAlongColumnsInPlace(pass.kernel, out, w, h);
  } else {
    if (pass.alongRows) passAlongRows(pass.kernel, in, out, w, h);
    else passAlongColumns(pass.kernel, in, out, w, h);
  }
}

// Row y of a pass along y (`first`) then along x (`second`) of the image,
// from the image alone.
void columnThenRowAt(const FixedKernel &first, const FixedKernel &second, ImageContent *in, int y,
                     float *out) {
  const int w = (int)in->x(), h = (int)in->y();
  if (!ImageContent::isGreyFloat(in) || y < 0 || y >= h) return;
  std::vector<float> row((size_t)w);
  const float *plane = in->fel[0];
  ColumnTaps(first, h).row(y, [&](int i) { return plane + (size_t)i * w; }, row.data(), w);
  passAlongRows(second, row.data(), out, w, 1);
}

// Small planes for the gradients of patches: rows and columns padded to
// multiples of four, the padding kept at finite values, so that the vector
// loops of a pass along y cover whole rows and transposes go by 4x4 blocks.
const int kSmallSide = 32;

struct SmallPlane {
  int h = 0, w = 0, rows = 0, stride = 0;  // size, and padded size
  alignas(16) float data[kSmallSide * kSmallSide];
  void shape(int height, int width) {
    h = height;
    w = width;
    rows = (height + 3) & ~3;
    stride = (width + 3) & ~3;
  }
  float *row(int r) { return data + (size_t)r * stride; }
  const float *row(int r) const { return data + (size_t)r * stride; }
};

// The h x w samples at `from` (rows w floats apart) into a plane padded with 0.
void loadPlane(const float *from, int h, int w, SmallPlane &to) {
  to.shape(h, w);
  memset(to.data, 0, (size_t)to.rows * to.stride * sizeof(float));
  for (int y = 0; y < h; y++) {
    const float *__restrict in = from + (size_t)y * w;
    float *__restrict out = to.row(y);
    for (int x = 0; x < w; x++) out[x] = in[x];
  }
}

// to = the transpose of from, padding included, by 4x4 blocks.
void transposeInto(const SmallPlane &from, SmallPlane &to) {
  to.shape(from.w, from.h);
  if (vectorPathsEnabled()) {
    transposeBlocksAvx2(from.data, from.rows, from.stride, to.data, to.stride);
    return;
  }
  for (int y = 0; y < from.rows; y += 4)
    for (int x = 0; x < from.stride; x += 4) {
      const float *in = from.row(y) + x;
      float *out = to.row(x) + y;
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out[(size_t)j * to.stride + i] = in[(size_t)i * from.stride + j];
    }
}

// The taps of every output row of a pass along y over n rows of a small
// plane, kept per kernel, length and kind like borderTaps. With asRowPass
// they are the taps of the pass along x over lines of n samples (the plane
// being the transposed image): the sums of its border positions start from
// 0.0 as passAlongRows makes them.
const std::vector<PlaneRowTaps> &planeTaps(const FixedKernel &kernel, int n, bool asRowPass) {
  struct Key {
    const FixedKernel *kernel;
    int n;
    bool asRowPass;
    bool operator<(const Key &o) const {
      return std::tie(kernel, n, asRowPass) < std::tie(o.kernel, o.n, o.asRowPass);
    }
    bool operator==(const Key &o) const {
      return kernel == o.kernel && n == o.n && asRowPass == o.asRowPass;
    }
  };
  using Rows = std::vector<PlaneRowTaps>;
  thread_local std::map<Key, Rows> cache;
  // The patch gradients ask for four tables in turn: the last few first.
  struct Recent {
    Key key{nullptr, -1, false};
    const Rows *rows = nullptr;
  };
  thread_local Recent recent[4];
  thread_local int nextSlot = 0;
  const Key key{&kernel, n, asRowPass};
  for (const Recent &r : recent)
    if (r.rows != nullptr && r.key == key) return *r.rows;
  auto found = cache.find(key);
  if (found == cache.end()) {
    int begin, end;
    interiorRange(kernel, n, begin, end);
    const InteriorTaps interior(kernel);
    const BorderTaps &border = borderTaps(kernel, n);
    std::vector<PlaneRowTaps> rows(n);
    for (int j = 0; j < n; j++) {
      PlaneRowTaps &r = rows[j];
      r.count = 0;
      r.fromZero = false;
      if (j >= begin && j < end) {
        for (; r.count < interior.count; r.count++) {
          r.index[r.count] = j + interior.offsets[r.count];
          r.weight[r.count] = interior.weights[r.count];
        }
      } else {
        r.fromZero = asRowPass;
        for (const Tap &tap : border[j]) {
          r.index[r.count] = tap.index;
          r.weight[r.count] = tap.weight;
          r.count++;
        }
      }
    }
    found = cache.emplace(key, std::move(rows)).first;
  }
  recent[nextSlot] = {key, &found->second};
  nextSlot = (nextSlot + 1) % 4;
  return found->second;
}

// The scalar loop of smallPlanePassAvx2.
void smallPlanePassScalar(const float *in, float *out, int vectors, int rows,
                          const PlaneRowTaps *taps) {
  const int stride = 4 * vectors;
  for (int j = 0; j < rows; j++) {
    const PlaneRowTaps &t = taps[j];
    float *o = out + (size_t)j * stride;
    for (int x = 0; x < stride; x++) {
      double sum = 0.0;
      int k = 0;
      if (!t.fromZero && t.count > 0) {
        sum = t.weight[0] * in[(size_t)t.index[0] * stride + x];
        k = 1;
      }
      for (; k < t.count; k++) sum += t.weight[k] * in[(size_t)t.index[k] * stride + x];
      o[x] = (float)sum;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Whether a pass over `rows` rows fits the vector pass's own buffer (32
// rows) and every tap reads one of its rows. Under AddressSanitizer the
// vector pass runs unchecked (checkedRows.h), so it takes only such passes;
// any other goes to the scalar pass, whose every read is checked.
bool tapsInsidePlane(const PlaneRowTaps *taps, int rows) {
  if (rows > kSmallSide) return false;
  for (int j = 0; j < rows; j++) {
    const PlaneRowTaps &t = taps[j];
    if (t.count < 0 || t.count > 16) return false;
    for (int k = 0; k < t.count; k++)
      if (t.index[k] < 0 || t.index[k] >= rows) return false;
  }
  return true;
}
#else
bool tapsInsidePlane(const PlaneRowTaps *, int) { return true; }
#endif

// out = a pass along y of `in` over the padded width (the pass along x of the
// image `in` is the transpose of, with asRowPass); padding rows set to 0.
void smallColumnPass(const FixedKernel &kernel, const SmallPlane &in, SmallPlane &out,
                     bool asRowPass) {
  out.shape(in.h, in.w);
  const PlaneRowTaps *taps = planeTaps(kernel, in.h, asRowPass).data();
  if (vectorPathsEnabled() && tapsInsidePlane(taps, in.h))
    smallPlanePassAvx2(in.data, out.data, in.stride / 4, in.h, taps);
  else smallPlanePassScalar(in.data, out.data, in.stride / 4, in.h, taps);
  memset(out.row(out.h), 0, (size_t)(out.rows - out.h) * out.stride * sizeof(float));
}

// dX6 and dY6 of the h x w samples at `in` (sides up to kSmallSide) into dx
// and dy. Every pass along x runs as a pass along y of the transposed plane.
void smallGradients6(const float *in, int h, int w, SmallPlane &dx, SmallPlane &dy) {
  SmallPlane p, a, b;
  loadPlane(in, h, w, p);
  // dx: DerHConv6 along x, then VerConv5 along y.
  transposeInto(p, a);
  smallColumnPass(first6Kernel, a, b, true);
  transposeInto(b, a);
  smallColumnPass(smooth5Kernel, a, dx, false);
  // dy: DerVConv6 along y, then HorConv5 along x.
  smallColumnPass(first6Kernel, p, b, false);
  transposeInto(b, a);
  smallColumnPass(smooth5Kernel, a, b, true);
  transposeInto(b, dy);
}

void rowPass(const char *operation, const FixedKernel &kernel, ImageContent *image, ImageContent *result) {
  if (!checkFilterImages(operation, image, result)) return;
  passAlongRows(kernel, image->fel[0], result->fel[0], (int)image->x(), (int)image->y());
}

void columnPass(const char *operation, const FixedKernel &kernel, ImageContent *image, ImageContent *result) {
  if (!checkFilterImages(operation, image, result)) return;
  passAlongColumns(kernel, image->fel[0], result->fel[0], (int)image->x(), (int)image->y());
}

using Pass = void (*)(ImageContent *, ImageContent *);

// First pass from the input into the output, second over the output in
// place: no plane beyond the output, also when it is the input.
void twoPasses(const char *operation, KernelPass first, KernelPass second, ImageContent *in,
               ImageContent *out) {
  if (!checkFilterImages(operation, in, out)) return;
  const int w = (int)in->x(), h = (int)in->y();
  runPass(first, in->fel[0], out->fel[0], w, h);
  runPass(second, out->fel[0], out->fel[0], w, h);
}

// Writes inner(y, x) at every pixel at least `border` pixels from each edge
// and 0 elsewhere.
template <typename Inner>
void directDifference(const char *operation, ImageContent *in, ImageContent *out, int border, Inner inner) {
  if (!checkFilterImages(operation, in, out)) return;
  const int w = (int)in->x(), h = (int)in->y();
  std::vector<float> copy;
  const float *src = in->fel[0];
  if (in == out) {
    copy.assign(src, src + (size_t)w * h);
    src = copy.data();
  }
  float *dst = out->fel[0];
  for (int y = 0; y < h; y++) {
    float *o = dst + (size_t)y * w;
    if (y < border || y >= h - border) {
      memset(o, 0, (size_t)w * sizeof(float));
      continue;
    }
    const float *row = src + (size_t)y * w;
    for (int x = 0; x < w; x++)
      o[x] = (x < border || x >= w - border) ? 0.0f : inner(row, x, (long)w);
  }
}

}  // namespace

void HorConvSqrt2(ImageContent *image, ImageContent *result) { rowPass("HorConvSqrt2", sqrt2Kernel, image, result); }
void VerConvSqrt2(ImageContent *image, ImageContent *result) { columnPass("VerConvSqrt2", sqrt2Kernel, image, result); }
void smoothXXH9(ImageContent *image, ImageContent *result) { rowPass("smoothXXH9", smooth9Kernel, image, result); }
void smoothYYV9(ImageContent *image, ImageContent *result) { columnPass("smoothYYV9", smooth9Kernel, image, result); }
void DerXXH7(ImageContent *image, ImageContent *result) { rowPass("DerXXH7", second7Kernel, image, result); }
void DerYYV7(ImageContent *image, ImageContent *result) { columnPass("DerYYV7", second7Kernel, image, result); }
void DerXXH9(ImageContent *image, ImageContent *result) { rowPass("DerXXH9", second9Kernel, image, result); }
void DerYYV9(ImageContent *image, ImageContent *result) { columnPass("DerYYV9", second9Kernel, image, result); }
void DerHConv6(ImageContent *image, ImageContent *result) { rowPass("DerHConv6", first6Kernel, image, result); }
void DerVConv6(ImageContent *image, ImageContent *result) { columnPass("DerVConv6", first6Kernel, image, result); }
void DerHConv4(ImageContent *image, ImageContent *result) { rowPass("DerHConv4", first4Kernel, image, result); }
void DerVConv4(ImageContent *image, ImageContent *result) { columnPass("DerVConv4", first4Kernel, image, result); }
void HorConv5(ImageContent *image, ImageContent *result) { rowPass("HorConv5", smooth5Kernel, image, result); }
void VerConv5(ImageContent *image, ImageContent *result) { columnPass("VerConv5", smooth5Kernel, image, result); }
void HorConv3(ImageContent *image, ImageContent *result) { rowPass("HorConv3", smooth3Kernel, image, result); }
void VerConv3(ImageContent *image, ImageContent *result) { columnPass("VerConv3", smooth3Kernel, image, result); }
void DerHConv9(ImageContent *image, ImageContent *result) { rowPass("DerHConv9", first9Kernel, image, result); }
void DerVConv9(ImageContent *image, ImageContent *result) { columnPass("DerVConv9", first9Kernel, image, result); }

void smoothSqrt(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("smoothSqrt", rows(sqrt2Kernel), columns(sqrt2Kernel), image_in, smooth_image);
}
void smooth5(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("smooth5", rows(smooth5Kernel), columns(smooth5Kernel), image_in, smooth_image);
}
void smooth3(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("smooth3", rows(smooth3Kernel), columns(smooth3Kernel), image_in, smooth_image);
}
void smooth9(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("smooth9", rows(smooth9Kernel), columns(smooth9Kernel), image_in, smooth_image);
}
void dX6(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dX6", rows(first6Kernel), columns(smooth5Kernel), image_in, smooth_image);
}
void dY6(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dY6", columns(first6Kernel), rows(smooth5Kernel), image_in, smooth_image);
}
void gradientProducts6(ImageContent *image, ImageContent *xx, ImageContent *xy,
                       ImageContent *yy) {
  if (!checkFilterImages("gradientProducts6", image, xx) ||
      !checkFilterImages("gradientProducts6", image, xy) ||
      !checkFilterImages("gradientProducts6", image, yy))
    return;
  const int h = (int)image->y(), w = (int)image->x();
  if (h > kSmallSide || w > kSmallSide || image == xx || image == xy || image == yy ||
      xx == xy || xx == yy || xy == yy) {
    ImageContent dx(h, w), dy(h, w);
    dX6(image, &dx);
    dY6(image, &dy);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const float ix = dx.fel[y][x], iy = dy.fel[y][x];
        xx->fel[y][x] = ix * ix;
        xy->fel[y][x] = ix * iy;
        yy->fel[y][x] = iy * iy;
      }
    return;
  }
  SmallPlane dx, dy;
  smallGradients6(image->fel[0], h, w, dx, dy);
  for (int y = 0; y < h; y++) {
    const float *__restrict ix = dx.row(y), *__restrict iy = dy.row(y);
    float *__restrict oxx = xx->fel[y], *__restrict oxy = xy->fel[y],
                      *__restrict oyy = yy->fel[y];
    for (int x = 0; x < w; x++) {
      oxx[x] = ix[x] * ix[x];
      oxy[x] = ix[x] * iy[x];
      oyy[x] = iy[x] * iy[x];
    }
  }
}

namespace {

// The products of gradientProductQuads6, unchecked under AddressSanitizer:
// its caller checks the h x w quadruples once (checkedRows.h), and the
// planes hold h rows of at least w values.
UNCHECKED_ROW_LOOP void productQuads(const SmallPlane &dx, const SmallPlane &dy, int h, int w,
                                     float *quads) {
  for (int y = 0; y < h; y++) {
    const float *ix = dx.data + (size_t)y * dx.stride, *iy = dy.data + (size_t)y * dy.stride;
    float *q = quads + (size_t)y * w * 4;
    for (int x = 0; x < w; x++, q += 4) {
      q[0] = ix[x] * ix[x];
      q[1] = ix[x] * iy[x];
      q[2] = iy[x] * iy[x];
      q[3] = 0.0f;
    }
  }
}

}  // namespace

bool gradientProductQuads6(ImageContent *image, float *quads) {
  if (!ImageContent::isGreyFloat(image) || quads == nullptr) return false;
  const int h = (int)image->y(), w = (int)image->x();
  if (h == 0 || w == 0 || h > kSmallSide || w > kSmallSide) return false;
  SmallPlane dx, dy;
  smallGradients6(image->fel[0], h, w, dx, dy);
  if (vectorPathsEnabled() && w >= 8) {
    productQuadsAvx2(dx.data, dy.data, dx.stride, h, w, quads);
    return true;
  }
  requireAddressable(quads, (size_t)h * w * 4 * sizeof(float));
  productQuads(dx, dy, h, w, quads);
  return true;
}

void dX4(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dX4", rows(first4Kernel), columns(smooth3Kernel), image_in, smooth_image);
}
void dY4(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dY4", columns(first4Kernel), rows(smooth3Kernel), image_in, smooth_image);
}
void dXX7(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dXX7", rows(second7Kernel), columns(smooth5Kernel), image_in, smooth_image);
}
void dYY7(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dYY7", columns(second7Kernel), rows(smooth5Kernel), image_in, smooth_image);
}
void dYY7Row(ImageContent *image_in, int y, float *out) {
  columnThenRowAt(second7Kernel, smooth5Kernel, image_in, y, out);
}
void dYY9Row(ImageContent *image_in, int y, float *out) {
  columnThenRowAt(second9Kernel, smooth9Kernel, image_in, y, out);
}
void dXY7Row(ImageContent *image_in, int y, float *out) {
  columnThenRowAt(first6Kernel, first6Kernel, image_in, y, out);
}
void dXY7(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dXY7", columns(first6Kernel), rows(first6Kernel), image_in, smooth_image);
}
void dXX9(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dXX9", rows(second9Kernel), columns(smooth9Kernel), image_in, smooth_image);
}
void dYY9(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dYY9", columns(second9Kernel), rows(smooth9Kernel), image_in, smooth_image);
}
void dXY9(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dXY9", columns(first6Kernel), rows(first6Kernel), image_in, smooth_image);
}
void dXY9_2(ImageContent *image_in, ImageContent *smooth_image) {
  twoPasses("dXY9_2", columns(first9Kernel), rows(first9Kernel), image_in, smooth_image);
}

void dX2(ImageContent *image_in, ImageContent *dximage) {
  directDifference("dX2", image_in, dximage, 1, [](const float *row, int x, long) {
    return (float)((double)row[x + 1] - row[x - 1]);
  });
}
void dY2(ImageContent *image_in, ImageContent *dyimage) {
  directDifference("dY2", image_in, dyimage, 1, [](const float *row, int x, long w) {
    return (float)((double)row[x + w] - row[x - w]);
  });
}
void dXX3(ImageContent *image_in, ImageContent *dximage) {
  directDifference("dXX3", image_in, dximage, 1, [](const float *row, int x, long) {
    return (float)((double)row[x - 1] - 2.0 * row[x] + row[x + 1]);
  });
}
void dYY3(ImageContent *image_in, ImageContent *dyimage) {
  directDifference("dYY3", image_in, dyimage, 1, [](const float *row, int x, long w) {
    return (float)((double)row[x - w] - 2.0 * row[x] + row[x + w]);
  });
}
void dXX5(ImageContent *image_in, ImageContent *dximage) {
  directDifference("dXX5", image_in, dximage, 2, [](const float *row, int x, long) {
    return (float)((double)row[x - 2] - 2.0 * row[x] + row[x + 2]);
  });
}
void dYY5(ImageContent *image_in, ImageContent *dyimage) {
  directDifference("dYY5", image_in, dyimage, 2, [](const float *row, int x, long w) {
    return (float)((double)row[x - 2 * w] - 2.0 * row[x] + row[x + 2 * w]);
  });
}
void dXX_YY3(ImageContent *image_in, ImageContent *dyimage) {
  if (!checkFilterImages("dXX_YY3", image_in, dyimage)) return;
  ImageContent tmp((int)image_in->y(), (int)image_in->x());
  dXX3(image_in, &tmp);
  dYY3(image_in, dyimage);
  float *out = dyimage->fel[0];
  const float *xx = tmp.fel[0];
  for (uint i = 0; i < dyimage->size(); i++) out[i] = out[i] + xx[i];
}
