#include "detectors/mser.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageContent/imageContent.h"
#include "features/featureFiles.h"

namespace {

const int kLevels = 256;

// One extremal region of the component tree: the component a set of pixels
// forms from `level` on, until it grows at the level of its parent.
struct Node {
  int parent;  // -1 for the components that never merge (one per image part)
  int area;
  int level;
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
// seen, and always for the frame) and, for a root, the component's size.
struct PixelState {
  int up, size;
};
// The node field of a root while its component grows at the current level.
const int kGrowing = -2;

// The component tree of the 4-connected components of the level sets
// {v <= g}, g = 0..255. Nodes are created in increasing level order, so a
// node's parent always comes after it. Pixels are indexed in the image
// framed by a one-pixel border (stride width + 2) that is never seen, so
// that the neighbours of a pixel need no bounds test.
struct ComponentTree {
  std::vector<Node> nodes;
  const int *leaf = nullptr;  // per framed pixel: the smallest node holding it
};

// The per-pixel buffers of one tree, kept for the next polarity so that
// their memory is only claimed once.
struct TreeBuffers {
  PixelBuffer<int> order, leaf, node;
  PixelBuffer<PixelState> state;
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
  std::fill(st, st + framed, PixelState{-1, 0});
  int *const node = b.node.get((size_t)framed);
  int *const leaf = b.leaf.get((size_t)framed);
  tree.leaf = leaf;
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
      st[p] = {p, 1};
      node[p] = kGrowing;
      int rp = p;
      for (int offset : offsets) {
        const int q = p + offset;
        if (st[q].up < 0) continue;  // not seen yet, or the frame
        const int rq = findRoot(st, q);
        if (rq == rp) continue;
        // A component that starts growing at this level: its last node
        // gets the component's new node as parent.
        if (node[rq] != kGrowing) {
          grown.push_back({node[rq], rq});
          node[rq] = kGrowing;
          touchedRoots.push_back(rq);
        }
        // Union by size; both roots grow at this level.
        const int big = st[rq].size >= st[rp].size ? rq : rp;
        const int small = big == rq ? rp : rq;
        st[small].up = big;
        st[big].size += st[small].size;
        rp = big;
      }
      // The new pixel loses every tie of the union, so it is a root only
      // when it joined nothing: a new component.
      if (rp == p) touchedRoots.push_back(p);
      leaf[p] = rp;  // its root for now; the node follows below
    }
    // Every component that grew at this level becomes a new node.
    for (int r : touchedRoots) {
      if (st[r].up != r) continue;
      node[r] = (int)tree.nodes.size();
      tree.nodes.push_back({-1, st[r].size, g});
    }
    for (const auto &child : grown)
      tree.nodes[(size_t)child.first].parent = node[findRoot(st, child.second)];
    for (int k = start[g]; k < start[g + 1]; k++) {
      const int p = order[k];
      leaf[p] = node[findRoot(st, leaf[p])];
    }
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

// Centroids and second moments of the chosen nodes: every pixel is added
// to the nearest chosen node at or above its leaf, then the sums flow up
// from chosen node to chosen node (children come before their parents).
std::vector<MserRegion> regionMoments(const ComponentTree &tree, const std::vector<int> &chosen,
                                      const std::vector<float> &var, int width, int height) {
  const size_t m = tree.nodes.size();
  std::vector<int> slot(m, -1);
  for (size_t k = 0; k < chosen.size(); k++) slot[(size_t)chosen[k]] = (int)k;
  std::vector<int> nearest(m, -1);
  for (size_t i = m; i-- > 0;) {
    const int p = tree.nodes[i].parent;
    nearest[i] = slot[i] >= 0 ? slot[i] : (p >= 0 ? nearest[(size_t)p] : -1);
  }
  struct Sums {
    double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  };
  std::vector<Sums> sums(chosen.size());
  const size_t stride = (size_t)width + 2;
  for (size_t row = 0; row < (size_t)height; row++)
    for (size_t col = 0; col < (size_t)width; col++) {
      const int s = nearest[(size_t)tree.leaf[(row + 1) * stride + col + 1]];
      if (s < 0) continue;
      const double x = (double)col, y = (double)row;
      Sums &t = sums[(size_t)s];
      t.n += 1;
      t.x += x;
      t.y += y;
      t.xx += x * x;
      t.xy += x * y;
      t.yy += y * y;
    }
  for (size_t k = 0; k < chosen.size(); k++) {
    const int p = tree.nodes[(size_t)chosen[k]].parent;
    const int up = p >= 0 ? nearest[(size_t)p] : -1;
    if (up < 0) continue;
    Sums &a = sums[(size_t)up];
    const Sums &b = sums[k];
    a.n += b.n;
    a.x += b.x;
    a.y += b.y;
    a.xx += b.xx;
    a.xy += b.xy;
    a.yy += b.yy;
  }
  std::vector<MserRegion> regions(chosen.size());
  for (size_t k = 0; k < chosen.size(); k++) {
    const Sums &t = sums[k];
    MserRegion &r = regions[k];
    r.area = tree.nodes[(size_t)chosen[k]].area;
    r.level = tree.nodes[(size_t)chosen[k]].level;
    r.variation = var[(size_t)chosen[k]];
    r.x = t.x / t.n;
    r.y = t.y / t.n;
    // Pixels are unit squares: each adds 1/12 to both variances.
    r.xx = t.xx / t.n - r.x * r.x + 1.0 / 12;
    r.xy = t.xy / t.n - r.x * r.y;
    r.yy = t.yy / t.n - r.y * r.y + 1.0 / 12;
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
// this many pixels stay claimed, per thread, for the next image (about 20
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
  std::vector<MserRegion> regions = regionMoments(tree, chosen, var, width, height);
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
