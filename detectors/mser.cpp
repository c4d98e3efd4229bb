#include "detectors/mser.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageContent/imageContent.h"
#include "features/featureFiles.h"

namespace {

const int kLevels = 256;

// Sums over the pixels of a component: x, y and their products.
struct Moments {
  double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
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

// Union-find state of one pixel: its parent (-1 while the pixel is not yet
// seen, and always for the frame) and, for a root, its component.
struct PixelState {
  int up, component;
};
// A component of the level set, kept for its root: its size, its latest
// node (kGrowing while it grows at the current level) and its moments. The
// components alive at one time are few, so their records stay in cache.
struct Component {
  int size, node;
  Moments sums;
};
const int kGrowing = -2;

// The component tree of the 4-connected components of the level sets
// {v <= g}, g = 0..255, with the moments of every node. Nodes are created
// in increasing level order, so a node's parent always comes after it.
struct ComponentTree {
  std::vector<Node> nodes;
};

// The buffers of one tree, kept for the next polarity so that their memory
// is only claimed once. Pixels are indexed in the image framed by a
// one-pixel border (stride width + 2) that is never seen, so that the
// neighbours of a pixel need no bounds test.
struct TreeBuffers {
  PixelBuffer<int> order;
  PixelBuffer<PixelState> state;
  std::vector<Component> components;
  std::vector<int> freeComponents;
};

int findRoot(PixelState *s, int p) {
  int root = p;
  while (s[root].up != root) root = s[root].up;
  // Path compression, writing only the entries that change.
  while (s[p].up != root) {
    const int next = s[p].up;
    s[p].up = root;
    p = next;
  }
  return root;
}

// The tree of the levels px (or 255 - px for the inverted image).
void buildTree(const uint8_t *px, int width, int height, bool inverted, TreeBuffers &b,
               ComponentTree &tree) {
  const int flip = inverted ? 255 : 0;
  const int stride = width + 2, framed = stride * (height + 2);
  tree.nodes.clear();

  // Counting sort: order holds the framed pixel indices level by level, in
  // pixel order within a level; start[g] is the first index of level g.
  int start[kLevels + 1] = {0};
  const int n = width * height;
  for (int i = 0; i < n; i++) start[(px[i] ^ flip) + 1]++;
  for (int g = 0; g < kLevels; g++) start[g + 1] += start[g];
  int *const order = b.order.get((size_t)n);
  {
    int next[kLevels];
    std::copy(start, start + kLevels, next);
    for (int y = 0, i = 0; y < height; y++)
      for (int x = 0; x < width; x++, i++) order[next[px[i] ^ flip]++] = (y + 1) * stride + x + 1;
  }

  // Union-find over the pixels seen so far: those of lower levels and the
  // earlier ones of the current level.
  PixelState *const st = b.state.get((size_t)framed);
  std::fill(st, st + framed, PixelState{-1, -1});
  std::vector<Component> &comps = b.components;
  std::vector<int> &freeComps = b.freeComponents;
  comps.clear();
  freeComps.clear();
  std::vector<int> touchedRoots;
  // (node, root then) of the components that grew at this level.
  std::vector<std::pair<int, int>> grown;
  tree.nodes.reserve((size_t)n / 4 + 16);
  const int offsets[4] = {-1, 1, -stride, stride};

  for (int g = 0; g < kLevels; g++) {
    if (start[g] == start[g + 1]) continue;
    touchedRoots.clear();
    grown.clear();
    for (int k = start[g]; k < start[g + 1]; k++) {
      const int p = order[k];
      st[p].up = p;
      int rp = p;
      for (int offset : offsets) {
        const int q = p + offset;
        if (st[q].up < 0) continue;  // not seen yet, or the frame
        const int rq = findRoot(st, q);
        if (rq == rp) continue;
        Component &cq = comps[(size_t)st[rq].component];
        // A component that starts growing at this level: its last node
        // gets the component's new node as parent.
        if (cq.node != kGrowing) {
          grown.push_back({cq.node, rq});
          cq.node = kGrowing;
          touchedRoots.push_back(rq);
        }
        if (rp == p) {  // the new pixel joins its first component
          st[p].up = rq;
          rp = rq;
          continue;
        }
        // Two components meet: union by size.
        const int cp = st[rp].component, cqi = st[rq].component;
        const bool keepQ = comps[(size_t)cqi].size >= comps[(size_t)cp].size;
        const int big = keepQ ? rq : rp, small = keepQ ? rp : rq;
        const int bigC = keepQ ? cqi : cp, smallC = keepQ ? cp : cqi;
        st[small].up = big;
        comps[(size_t)bigC].size += comps[(size_t)smallC].size;
        comps[(size_t)bigC].sums.add(comps[(size_t)smallC].sums);
        freeComps.push_back(smallC);
        rp = big;
      }
      if (rp == p) {  // joined nothing: a new component
        int c;
        if (freeComps.empty()) {
          c = (int)comps.size();
          comps.push_back(Component());
        } else {
          c = freeComps.back();
          freeComps.pop_back();
        }
        comps[(size_t)c] = {0, kGrowing, Moments()};
        st[p].component = c;
        touchedRoots.push_back(p);
      }
      Component &c = comps[(size_t)st[rp].component];
      const int y = p / stride - 1, x = p - (y + 1) * stride - 1;
      c.size++;
      c.sums.x += x;
      c.sums.y += y;
      c.sums.xx += (double)x * x;
      c.sums.xy += (double)x * y;
      c.sums.yy += (double)y * y;
    }
    // Every component that grew at this level becomes a new node.
    for (int r : touchedRoots) {
      if (st[r].up != r) continue;
      Component &c = comps[(size_t)st[r].component];
      c.node = (int)tree.nodes.size();
      tree.nodes.push_back({-1, c.size, g, c.sums});
    }
    for (const auto &child : grown)
      tree.nodes[(size_t)child.first].parent =
          comps[(size_t)st[findRoot(st, child.second)].component].node;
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
std::vector<MserRegion> regionMoments(const ComponentTree &tree, const std::vector<int> &chosen,
                                      const std::vector<float> &var) {
  std::vector<MserRegion> regions(chosen.size());
  for (size_t k = 0; k < chosen.size(); k++) {
    const Node &nd = tree.nodes[(size_t)chosen[k]];
    const Moments &t = nd.sums;
    const double n = nd.area;
    MserRegion &r = regions[k];
    r.area = nd.area;
    r.level = nd.level;
    r.variation = var[(size_t)chosen[k]];
    r.x = t.x / n;
    r.y = t.y / n;
    // Pixels are unit squares: each adds 1/12 to both variances.
    r.xx = t.xx / n - r.x * r.x + 1.0 / 12;
    r.xy = t.xy / n - r.x * r.y;
    r.yy = t.yy / n - r.y * r.y + 1.0 / 12;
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
// this many pixels stay claimed, per thread, for the next image (about 12
// bytes a pixel); larger images get their own, released afterwards.
const long kKeptBufferPixels = 4L << 20;

TreeBuffers &reusedBuffers(int width, int height) {
  thread_local TreeBuffers kept;
  thread_local TreeBuffers once;
  once = TreeBuffers();
  return (long)width * height <= kKeptBufferPixels ? kept : once;
}

std::vector<MserRegion> regionsOf(const uint8_t *pixels, int width, int height,
                                  const MserSettings &settings, bool bright, TreeBuffers &buffers) {
  if (!pixels || width <= 0 || height <= 0) return {};
  // Bright regions are the dark regions of the inverted image.
  ComponentTree tree;
  buildTree(pixels, width, height, bright, buffers, tree);
  const std::vector<float> var = variations(tree.nodes, std::max(settings.delta, 1));
  const std::vector<int> chosen = stableNodes(tree.nodes, var, settings, width * height);
  std::vector<MserRegion> regions = regionMoments(tree, chosen, var);
  for (MserRegion &r : regions) {
    r.bright = bright;
    if (bright) r.level = 255 - r.level;
  }
  return regions;
}

}  // namespace

std::vector<MserRegion> findMser(const uint8_t *pixels, int width, int height,
                                 const MserSettings &settings, bool bright) {
  return regionsOf(pixels, width, height, settings, bright, reusedBuffers(width, height));
}

std::vector<MserRegion> findMser(const ImageContent *image, const MserSettings &settings) {
  if (!ImageContent::isGreyFloat(image) || image->size() == 0) return {};
  std::vector<uint8_t> levels(image->size());
  const float *v = image->fel[0];
  for (size_t i = 0; i < levels.size(); i++) {
    // Rounded half up; the clamp also maps NaN to 0.
    const float c = v[i] >= 0.0f ? std::min(v[i], 255.0f) : 0.0f;
    levels[i] = (uint8_t)(c + 0.5f);
  }
  const int width = (int)image->x(), height = (int)image->y();
  TreeBuffers &buffers = reusedBuffers(width, height);
  std::vector<MserRegion> all = regionsOf(levels.data(), width, height, settings, false, buffers);
  std::vector<MserRegion> bright =
      regionsOf(levels.data(), width, height, settings, true, buffers);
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
