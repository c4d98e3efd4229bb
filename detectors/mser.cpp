#include "detectors/mser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "ImageContent/imageContent.h"
#include "features/featureFiles.h"

namespace {

const int kLevels = 256;

// Sums over the pixels of a component: x, y and their products. Integers,
// so they are exact and independent of the order in which pixels and
// components are added.
struct Moments {
  int64_t x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  void add(const Moments &o) {
    x += o.x;
    y += o.y;
    xx += o.xx;
    xy += o.xy;
    yy += o.yy;
  }
};

// One extremal region of the component tree: the component a set of pixels
// forms from `level` on, until it grows at the level of its parent.
struct Node {
  int parent;  // -1 for the components that never merge (one per image part)
  int area;
  int level;
  Moments sums;
};

// A per-pixel buffer that is not cleared: every entry is written before it
// is read.
template <class T>
struct PixelBuffer {
  std::unique_ptr<T[]> data;
  size_t capacity = 0;
  T *get(size_t n) {
    if (n > capacity) {
      data.reset(new T[n]);
      capacity = n;
    }
    return data.get();
  }
};

// Pixels are indexed in the image framed by a border that is never seen,
// so that the neighbours of a pixel need no bounds test. The row stride is
// a power of two, at least width + 1 (the right border of a row is the
// left border of the next), so that the column and row of a pixel are its
// index masked and shifted. The columns past the border are never read.
struct Frame {
  int shift;   // log2 of the stride
  int stride;
  int size;    // of the framed image in pixels
  Frame(int width, int height) {
    shift = 0;
    while ((1L << shift) < (long)width + 1) shift++;
    stride = 1 << shift;
    size = (height + 2) << shift;
  }
  int index(int x, int y) const { return ((y + 1) << shift) + x + 1; }
  int x(int index) const { return (index & (stride - 1)) - 1; }
  int y(int index) const { return (index >> shift) - 1; }
  // Whether the indices of an image this size fit in an int.
  static bool fits(int width, int height) {
    return width > 0 && height > 0 && 2 * ((long long)width + 1) * ((long long)height + 2) <= INT_MAX;
  }
};

// The pixels sorted by grey level (counting sort): order[start[v] ..
// start[v + 1]) are the framed indices of the pixels of value v in raster
// order. Read level by level upwards it is the order of the dark tree,
// downwards that of the bright one, so both polarities share it.
struct SortedPixels {
  int start[kLevels + 1];
  const int *order;
};

// A component of the level set: its size, its latest node (kGrowing while
// it grows at the current level) and its moments.
struct Component {
  int size, node;
  Moments sums;
};
const int kGrowing = -2;

// Union-find in two tiers. Every pixel seen holds the id of a component
// (0 while not seen yet, and always for the frame); components that merge
// point at the one they merged into, which is the union-find proper. The
// components are few beside the pixels, so their chains stay in cache
// while the pixels of one level lie all over the image. Id 0 is its own
// parent, so the root of any neighbour, seen or not, is found by plain
// loads, and it is 0 for those not seen.
const int kUnseen = 0;

// The buffers of one tree, kept for the next polarity and image so that
// their memory is only claimed once.
struct TreeBuffers {
  PixelBuffer<int> order;
  PixelBuffer<int> labels;               // per framed pixel: component id
  std::vector<int> parents;              // per component id
  std::vector<Component> components;     // per component id
  std::vector<int> touchedRoots;
  std::vector<std::pair<int, int>> grown;
  std::vector<Node> nodes;
};

// The root of a component, with path compression, writing only the
// entries that change.
int findRoot(int *parent, int c) {
  int root = c;
  while (parent[root] != root) root = parent[root];
  while (parent[c] != root) {
    const int next = parent[c];
    parent[c] = root;
    c = next;
  }
  return root;
}

// The root component of a neighbour (kUnseen when it is not seen yet),
// which the neighbour then holds. Nearly always the neighbour's component
// is a root or merged once: that takes no branch, as whether a neighbour is
// seen cannot be predicted.
inline int neighbourRoot(int *label, int *parent, int q) {
  int r = parent[label[q]];
  if (parent[r] != r) r = findRoot(parent, r);
  label[q] = r;
  return r;
}

// cond ? a : b in arithmetic: the compiler would branch, and these
// conditions are not predictable.
inline int pick(bool cond, int a, int b) { return b ^ ((a ^ b) & -(int)cond); }

SortedPixels sortPixels(const uint8_t *px, int width, int height, const Frame &frame,
                        TreeBuffers &b) {
  SortedPixels s;
  std::fill(s.start, s.start + kLevels + 1, 0);
  const size_t n = (size_t)width * height;
  for (size_t i = 0; i < n; i++) s.start[px[i] + 1]++;
  for (int v = 0; v < kLevels; v++) s.start[v + 1] += s.start[v];
  int *const order = b.order.get(n);
  int next[kLevels];
  std::copy(s.start, s.start + kLevels, next);
  for (int y = 0; y < height; y++) {
    const uint8_t *row = px + (size_t)y * width;
    const int first = frame.index(0, y);
    for (int x = 0; x < width; x++) order[next[row[x]]++] = first + x;
  }
  s.order = order;
  return s;
}

// How many pixels ahead the union-find state is fetched into cache: the
// pixels of one level lie all over the image.
const int kPrefetchAhead = 8;

// The tree of the levels v (or 255 - v for the inverted image) into
// b.nodes. Nodes are created in increasing level order, so a node's parent
// always comes after it.
void buildTree(const SortedPixels &sorted, int width, const Frame &frame, bool inverted,
               TreeBuffers &b) {
  const int stride = frame.stride;
  const int *const order = sorted.order;

  // Union-find over the pixels seen so far: those of lower levels and the
  // earlier ones of the current level. Only the columns of the image and
  // its border are ever read (the border column is shared by two rows when
  // the stride is width + 1).
  int *const label = b.labels.get((size_t)frame.size);
  const int readColumns = std::min(width + 2, stride);
  for (int row = 0; row < frame.size; row += stride)
    std::fill(label + row, label + row + readColumns, kUnseen);
  std::vector<int> &parents = b.parents;
  std::vector<Component> &comps = b.components;
  std::vector<int> &touchedRoots = b.touchedRoots;
  // (node, root then) of the components that grew at this level.
  std::vector<std::pair<int, int>> &grown = b.grown;
  std::vector<Node> &nodes = b.nodes;
  parents.assign(1, kUnseen);
  comps.assign(1, Component());
  nodes.clear();
  int *parent = parents.data();
  Component *comp = comps.data();
  const int offsets[4] = {-1, 1, -stride, stride};

  // A component that starts growing at this level: its last node gets the
  // component's new node as parent.
  auto touch = [&](int c) {
    Component &r = comp[c];
    if (r.node == kGrowing) return;
    grown.push_back({r.node, c});
    r.node = kGrowing;
    touchedRoots.push_back(c);
  };

  for (int g = 0; g < kLevels; g++) {
    const int value = inverted ? kLevels - 1 - g : g;
    const int begin = sorted.start[value], end = sorted.start[value + 1];
    if (begin == end) continue;
    touchedRoots.clear();
    grown.clear();
    for (int k = begin; k < end; k++) {
      if (k + kPrefetchAhead < end) {
        const int ahead = order[k + kPrefetchAhead];
        __builtin_prefetch(label + ahead - stride);
        __builtin_prefetch(label + ahead);
        __builtin_prefetch(label + ahead + stride);
      }
      const int p = order[k];
      // Roots of the neighbours left, right, above and below. Nearly
      // always they are one root or none.
      const int r0 = neighbourRoot(label, parent, p - 1), r1 = neighbourRoot(label, parent, p + 1);
      const int r2 = neighbourRoot(label, parent, p - stride);
      const int r3 = neighbourRoot(label, parent, p + stride);
      const int first = pick(r0 != kUnseen, r0, pick(r1 != kUnseen, r1, pick(r2 != kUnseen, r2, r3)));
      const bool oneRoot = ((r0 == first) | (r0 == kUnseen)) & ((r1 == first) | (r1 == kUnseen)) &
                           ((r2 == first) | (r2 == kUnseen)) & ((r3 == first) | (r3 == kUnseen));
      int rp = first;  // root of the component p joins
      if (first == kUnseen) {  // joined nothing: a new component
        rp = (int)parents.size();
        parents.push_back(rp);
        comps.push_back({0, kGrowing, Moments()});
        parent = parents.data();
        comp = comps.data();
        touchedRoots.push_back(rp);
      } else if (oneRoot) {
        touch(rp);
      } else {
        // Components meet at p: joined in the order of the neighbours,
        // each time the smaller one into the larger.
        touch(rp);
        for (const int offset : offsets) {
          const int rq = neighbourRoot(label, parent, p + offset);
          if (rq == kUnseen || rq == rp) continue;
          touch(rq);
          const bool keepQ = comp[rq].size >= comp[rp].size;
          const int big = keepQ ? rq : rp, small = keepQ ? rp : rq;
          parent[small] = big;
          comp[big].size += comp[small].size;
          comp[big].sums.add(comp[small].sums);
          rp = big;
        }
      }
      label[p] = rp;
      Component &c = comp[rp];
      const int x = frame.x(p), y = frame.y(p);
      c.size++;
      c.sums.x += x;
      c.sums.y += y;
      c.sums.xx += (int64_t)x * x;
      c.sums.xy += (int64_t)x * y;
      c.sums.yy += (int64_t)y * y;
    }
    // Every component that grew at this level becomes a new node.
    for (int r : touchedRoots) {
      if (parent[r] != r) continue;
      Component &c = comp[r];
      c.node = (int)nodes.size();
      nodes.push_back({-1, c.size, g, c.sums});
    }
    for (const auto &child : grown)
      nodes[(size_t)child.first].parent = comp[findRoot(parent, child.second)].node;
  }
}

// Relative growth of every node over delta levels: the node's area against
// that of its largest ancestor that appears within delta levels.
std::vector<float> variations(const std::vector<Node> &nodes, int delta) {
  std::vector<float> var(nodes.size());
  for (size_t i = 0; i < nodes.size(); i++) {
    const int top = nodes[i].level + delta;
    int m = (int)i;
    while (nodes[(size_t)m].parent >= 0 && nodes[(size_t)nodes[(size_t)m].parent].level <= top)
      m = nodes[(size_t)m].parent;
    var[i] = (float)(nodes[(size_t)m].area - nodes[i].area) / (float)nodes[i].area;
  }
  return var;
}

// The nodes that are maximally stable and pass the area, variation and
// diversity limits, in node order.
std::vector<int> stableNodes(const std::vector<Node> &nodes, const std::vector<float> &var,
                             const MserSettings &s, int pixels) {
  const size_t m = nodes.size();
  std::vector<float> lowestChild(m, INFINITY);
  for (size_t i = 0; i < m; i++)
    if (nodes[i].parent >= 0)
      lowestChild[(size_t)nodes[i].parent] = std::min(lowestChild[(size_t)nodes[i].parent], var[i]);
  const double maxArea = (double)s.maxAreaFraction * pixels;
  std::vector<char> keep(m, 0);
  for (size_t i = 0; i < m; i++) {
    const Node &nd = nodes[i];
    if (nd.area < s.minArea || nd.area > maxArea || !(var[i] <= s.maxVariation)) continue;
    // Ties count as minima (a flat region is equally stable over all its
    // levels); nested near-copies are merged by the diversity test below.
    if (nd.parent >= 0 && !(var[i] <= var[(size_t)nd.parent])) continue;
    if (!(var[i] <= lowestChild[i])) continue;
    keep[i] = 1;
  }
  // Nested regions of nearly the same area are one region: the less stable
  // one goes. The nearest kept ancestor is found parents first.
  std::vector<int> keptAbove(m, -1);
  for (size_t i = m; i-- > 0;) {
    const int p = nodes[i].parent;
    if (p >= 0) keptAbove[i] = keep[(size_t)p] ? p : keptAbove[(size_t)p];
  }
  for (size_t i = 0; i < m; i++) {
    const int a = keptAbove[i];
    if (!keep[i] || a < 0 || !keep[(size_t)a]) continue;
    const double diversity =
        (double)(nodes[(size_t)a].area - nodes[i].area) / (double)nodes[(size_t)a].area;
    if (diversity >= s.minDiversity) continue;
    if (var[i] < var[(size_t)a]) keep[(size_t)a] = 0;
    else keep[i] = 0;
  }
  std::vector<int> out;
  for (size_t i = 0; i < m; i++)
    if (keep[i]) out.push_back((int)i);
  return out;
}

// Centroids and second moments of the chosen nodes.
std::vector<MserRegion> regionMoments(const std::vector<Node> &nodes, const std::vector<int> &chosen,
                                      const std::vector<float> &var) {
  std::vector<MserRegion> regions(chosen.size());
  for (size_t k = 0; k < chosen.size(); k++) {
    const Node &nd = nodes[(size_t)chosen[k]];
    const Moments &t = nd.sums;
    const double n = nd.area;
    MserRegion &r = regions[k];
    r.area = nd.area;
    r.level = nd.level;
    r.variation = var[(size_t)chosen[k]];
    r.x = (double)t.x / n;
    r.y = (double)t.y / n;
    // Pixels are unit squares: each adds 1/12 to both variances.
    r.xx = (double)t.xx / n - r.x * r.x + 1.0 / 12;
    r.xy = (double)t.xy / n - r.x * r.y;
    r.yy = (double)t.yy / n - r.y * r.y + 1.0 / 12;
  }
  return regions;
}

}  // namespace

MserSettings mserCueSettings() { return MserSettings(); }

MserSettings mser2CueSettings() {
  MserSettings s;
  s.maxVariation = 0.5f;
  s.minDiversity = 0.1f;
  return s;
}

namespace {

// Fresh memory is slow to claim page by page: the buffers of images up to
// this many pixels stay claimed, per thread, for the next image (about 8
// bytes a pixel, and the records of the components and nodes); larger
// images get their own, released afterwards.
const long kKeptBufferPixels = 4L << 20;
// Records of more components or nodes than this, which only images of
// noise need, are not kept.
const size_t kKeptRecords = 1 << 20;

TreeBuffers &reusedBuffers(int width, int height) {
  thread_local TreeBuffers kept;
  thread_local TreeBuffers once;
  once = TreeBuffers();
  return (long)width * height <= kKeptBufferPixels ? kept : once;
}

void releaseUnkept(TreeBuffers &b) {
  if (b.components.capacity() > kKeptRecords) {
    std::vector<int>().swap(b.parents);
    std::vector<Component>().swap(b.components);
  }
  if (b.nodes.capacity() > kKeptRecords) std::vector<Node>().swap(b.nodes);
}

std::vector<MserRegion> regionsOf(const SortedPixels &sorted, int width, int height,
                                  const MserSettings &settings, bool bright, TreeBuffers &buffers) {
  // Bright regions are the dark regions of the inverted image.
  buildTree(sorted, width, Frame(width, height), bright, buffers);
  const std::vector<Node> &nodes = buffers.nodes;
  const std::vector<float> var = variations(nodes, std::max(settings.delta, 1));
  const std::vector<int> chosen = stableNodes(nodes, var, settings, width * height);
  std::vector<MserRegion> regions = regionMoments(nodes, chosen, var);
  for (MserRegion &r : regions) {
    r.bright = bright;
    if (bright) r.level = 255 - r.level;
  }
  return regions;
}

}  // namespace

std::vector<MserRegion> findMser(const uint8_t *pixels, int width, int height,
                                 const MserSettings &settings, bool bright) {
  // Larger images than the pixel indices can address are refused.
  if (!pixels || !Frame::fits(width, height)) return {};
  TreeBuffers &buffers = reusedBuffers(width, height);
  const SortedPixels sorted = sortPixels(pixels, width, height, Frame(width, height), buffers);
  std::vector<MserRegion> regions = regionsOf(sorted, width, height, settings, bright, buffers);
  releaseUnkept(buffers);
  return regions;
}

std::vector<MserRegion> findMser(const ImageContent *image, const MserSettings &settings) {
  if (!ImageContent::isGreyFloat(image) || image->size() == 0) return {};
  const int width = (int)image->x(), height = (int)image->y();
  if (!Frame::fits(width, height)) return {};
  std::vector<uint8_t> levels(image->size());
  const float *v = image->fel[0];
  for (size_t i = 0; i < levels.size(); i++) {
    // Rounded half up; the clamp also maps NaN to 0.
    const float c = v[i] >= 0.0f ? std::min(v[i], 255.0f) : 0.0f;
    levels[i] = (uint8_t)(c + 0.5f);
  }
  TreeBuffers &buffers = reusedBuffers(width, height);
  const SortedPixels sorted = sortPixels(levels.data(), width, height, Frame(width, height), buffers);
  std::vector<MserRegion> all = regionsOf(sorted, width, height, settings, false, buffers);
  std::vector<MserRegion> bright = regionsOf(sorted, width, height, settings, true, buffers);
  releaseUnkept(buffers);
  all.insert(all.end(), bright.begin(), bright.end());
  return all;
}

void mser(ImageContent *image, FeatureList &list, const MserSettings &settings) {
  for (const MserRegion &r : findMser(image, settings)) {
    // The ellipse of equal second moments: (x - c)^T (4 C)^-1 (x - c) = 1.
    const double det = r.xx * r.yy - r.xy * r.xy;
    if (!(det > 0)) continue;
    const double a = r.yy / (4 * det), b = -r.xy / (4 * det), c = r.xx / (4 * det);
    double radius = 0;
    float mi[4];
    if (!ellipseToRegion(a, b, c, radius, mi)) continue;
    CornerDescriptor *record = new CornerDescriptor((float)r.x, (float)r.y, (float)r.area);
    record->cornerScale = (float)radius;
    record->mi11 = mi[0];
    record->mi12 = mi[1];
    record->mi21 = mi[2];
    record->mi22 = mi[3];
    record->extremum_type = r.bright ? 1 : -1;
    record->angle = 1000;
    list.push_back(record);
  }
}
