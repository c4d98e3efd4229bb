/*
 * Finds interest points along edges across scale, and picks corner candidates on traced chains.
 * edgeFeatureDetector builds a pyramid. For each level it keeps a Canny edge image and the level
 * minus its smoothed version, then hands both lists to edge_points. edge_points follows each
 * strong edge pixel's difference through the coarser levels, records pronounced extrema into
 * per-level lists, thins each list and appends the survivors to the caller's list.
 * detectPointsOnEdges works on chains instead, and displayCirc draws one record for inspection.
 */
#include "detectors/edgeFeatures.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

// Sums the sizes of lists first..last inclusive, stopping at the end of the vector, so a last
// beyond it is harmless.
size_t countPoints(const std::vector<FeatureList> &lists, size_t first, size_t last) {
  size_t total = 0;
  for (size_t m = first; m <= last && m < lists.size(); m++) total += lists[m].size();
  return total;
}

// A record with cornerness 100 and scale 10, the fixed values detectPointsOnEdges gives every
// pick.
CornerDescriptor *chainRecord(const ChainPoint *point) {
  CornerDescriptor *record = new CornerDescriptor((float)point->x, (float)point->y, 100.0f, 10.0f);
  record->initd();
  return record;
}

// Keeps, of two records of one level closer than half the scale in both
// coordinates, the one with the larger edge strength (the later one on a tie).
void thinLevel(FeatureList &list) {
  // q only advances when P survives a full pass; after P is deleted, the record moved into slot q
  // is compared from scratch. The cost is quadratic in the level's size.
  size_t q = 0;
  while (q < list.size()) {
    reportOut() << " \r  corner " << q << " of " << list.size() << "    " << std::flush;
    CornerDescriptor *P = list[q];
    // The window uses P's scale, truncated. A scale below 2 gives r = 0 and nothing counts as
    // close; scale 10 gives r = 5, so offsets below 5 in both axes match.
    const int r = (int)(0.5f * P->cornerScale);
    bool removedP = false;
    size_t t = q + 1;
    while (t < list.size()) {
      CornerDescriptor *T = list[t];
      if (std::fabs(P->x - T->x) < r && std::fabs(P->y - T->y) < r) {
        if (P->cornerness > T->cornerness) {
          delete T;
          // t is not advanced: the erase moved the next record into slot t.
          list.erase(list.begin() + (long)t);
          continue;
        }
        delete P;
        list.erase(list.begin() + (long)q);
        removedP = true;
        break;
      }
      t++;
    }
    if (!removedP) q++;
  }
}

}  // namespace

void edgeFeatureDetector(ImageContent *image, FeatureList &points) {
  if (!ImageContent::isGreyFloat(image)) return;
  // The pyramid works on a copy, so the input image is only read.
  ImageContent *level = new ImageContent(image->y(), image->x());
  level->set(image);
  float w = (float)image->x(), h = (float)image->y(), s = 1.0f;
  std::vector<ImageContent *> edges, differences;
  std::vector<float> scales;
  // Each level's scale is STEP times the previous one, starting at 1, so scales[j] is STEP to the
  // power j. Levels stop at scale 30 or once a side is 5 pixels or fewer.
  while (s < 30 && w > 5 && h > 5) {
    const uint rows = level->y(), cols = level->x();
    ImageContent *gx = new ImageContent(rows, cols), *gy = new ImageContent(rows, cols);
    dX6(level, gx);
    dY6(level, gy);
    ImageContent *E = new ImageContent(rows, cols, "float", 0.0f);
    // gx must still hold the x gradient here: the next step overwrites it with the smoothed level.
    cannyEdgesGrad(gy, gx, E, 2.0f, 15.0f);
    ImageContent *smoothed = gx;  // the buffer is reused
    smooth3(level, smoothed);
    ImageContent *S = new ImageContent(rows, cols);
    dog(level, smoothed, S);
    scales.push_back(s);
    differences.push_back(S);
    edges.push_back(E);
    reportOut() << " sc " << (double)s << " size " << (double)w << std::endl;
    w = w / STEP;
    h = h / STEP;
    delete level;
    // The next level is one pixel larger than the shrunk size in each direction and is resampled
    // from the smoothed level, which is why gx is deleted only after this call.
    level = new ImageContent((uint)h + 1, (uint)w + 1);
    level->scale(smoothed, STEP, STEP);
    delete gx;
    delete gy;
    s = STEP * s;
  }
  delete level;
  // edge_points only reads the images, which are deleted afterwards, while the records go to
  // points.
  edge_points(edges, differences, scales, points);
  for (ImageContent *E : edges) delete E;
  for (ImageContent *S : differences) delete S;
}

void edge_points(std::vector<ImageContent *> edges, std::vector<ImageContent *> differences,
                 std::vector<float> scales, FeatureList &points) {
  const int n = (int)edges.size();
  // Levels 0 and n-1 only serve as neighbours in scale, so fewer than three levels give no points.
  if (differences.size() < edges.size() || scales.size() < edges.size()) return;
  std::vector<FeatureList> lists((size_t)n);
  std::vector<float> profile;
  for (int j = 1; j <= n - 2; j++) {
    ImageContent *Ej = edges[j];
    const int rows = (int)Ej->y(), cols = (int)Ej->x();
    // A 5-pixel margin is skipped on every side; the negated test below also rejects NaN
    // strengths.
    for (int k = 5; k <= rows - 6; k++) {
      for (int l = 5; l <= cols - 6; l++) {
        const float strength = Ej->fel[k][l];
        if (!(strength > 3.0f)) continue;
        // The difference at this pixel traced from the next finer level up.
        profile.clear();
        // Coordinates on level j times STEP give the same place on level j-1, where the profile
        // starts. Each division then moves one level up, through n-1. For n = 5 and j = 1 the
        // profile covers levels 0 to 4.
        float x = l * STEP, y = k * STEP;
        for (int i = j - 1; i <= n - 1; i++) {
          profile.push_back(getLap(differences[i], x, y));
          x = x / STEP;
          y = y / STEP;
        }
        // Entry o belongs to level j-1+o, so extrema lie only on levels j to n-2, and lists 0 and
        // n-1 stay empty. The point keeps its level-j position mapped back by scales[j] but takes
        // the scale of the level holding the extremum.
        for (int o = 1; o + 1 < (int)profile.size(); o++) {
          const float v = profile[o], p = profile[o - 1], q = profile[o + 1];
          float type = 0;
          if (v > p && v > q && v > 3.0f) type = 1.0f;
          else if (v < p && v < q && v < -3.0f) type = -1.0f;
          if (type != 0)
            newCorner(lists[j - 1 + o], l * scales[j], k * scales[j], strength,
                      scales[j - 1 + o], type);
        }
      }
    }
  }
  const size_t last = n >= 2 ? (size_t)(n - 2) : 0;
  reportOut() << " all points nb " << (n >= 3 ? countPoints(lists, 1, last) : 0) << std::endl;
  for (int m = 1; m <= n - 2; m++) thinLevel(lists[m]);
  for (int m = 1; m <= n - 2; m++) points.insert(points.end(), lists[m].begin(), lists[m].end());
  reportOut() << " all points nb " << (n >= 3 ? countPoints(lists, 1, last) : 0) << std::endl;
}

void dog(ImageContent *a, ImageContent *b, ImageContent *out) {
  if (!ImageContent::isGreyFloat(a) || !ImageContent::isGreyFloat(b) ||
      !ImageContent::isGreyFloat(out) || a->size() != b->size() || a->size() != out->size())
    return;
  for (uint i = 0; i < a->size(); i++) out->fel[0][i] = a->fel[0][i] - b->fel[0][i];
}

float getLap(ImageContent *image, float x, float y) {
  // The negated comparisons make a NaN coordinate return 0 too. Keeping x and y below the last
  // column and row keeps the right and lower neighbours of the interpolated position inside.
  if (!((float)image->x() - 1 > x) || !((float)image->y() - 1 > y) || !(x >= 0) || !(y >= 0))
    return 0;
  return bilin(image, x, y);
}

void newCorner(FeatureList &points, float x, float y, float cornerness, float scale, float type) {
  CornerDescriptor *record = new CornerDescriptor(x, y, cornerness, scale);
  record->initd();
  // Any type other than exactly 1.0 becomes -1.
  record->extremum_type = (type == 1.0f) ? 1 : -1;
  points.push_back(record);
}

void detectPointsOnEdges(std::vector<Segment *> &segments, FeatureList &points) {
  for (Segment *segment : segments) {
    const std::vector<ChainPoint *> &chain = segment->points;
    const int n = (int)chain.size();
    if (n <= 10) continue;
    std::vector<int> candidates;
    for (int i = 2; i <= n - 3; i++)
      if (chain[i]->variation > 1.0f) candidates.push_back(i);
    // One corner per stretch of 14 indices: the one of larger variation.
    std::vector<int> indices;
    if (!candidates.empty()) {
      int reference = candidates[0];
      // The gap is measured from the current reference, which moves forward when a stronger
      // candidate follows, so one group can stretch past 14 indices.
      for (size_t c = 1; c < candidates.size(); c++) {
        const int next = candidates[c];
        if ((unsigned)(next - reference) > 14) {
          indices.push_back(reference);
          reference = next;
        } else if (chain[reference]->variation < chain[next]->variation) {
          reference = next;
        }
      }
      indices.push_back(reference);
    }
    // The middle and both ends are always added, even where a candidate already sits, which can
    // give two records at one point.
    indices.push_back(n / 2);
    indices.push_back(n - 1);
    indices.push_back(0);
    for (int i : indices) points.push_back(chainRecord(chain[i]));
    // A later index smaller than its predecessor wraps around as unsigned,
    // so such a pair always adds its midpoint.
    for (size_t c = 0; c + 1 < indices.size(); c++) {
      const int a = indices[c], b = indices[c + 1];
      // For n = 41 without candidates the indices are 20, 40, 0. The gap 40 - 20 = 20 adds
      // nothing, while 0 - 40 wraps and adds a second record at index 20.
      if ((unsigned)(b - a) > 20) points.push_back(chainRecord(chain[(a + b) / 2]));
    }
  }
}

void displayCirc(ImageContent *image, CornerDescriptor *record, float value) {
  if (!ImageContent::isGreyFloat(image) || record == nullptr) return;
  const int rows = (int)image->y(), cols = (int)image->x();
  // Nothing is drawn around a centre outside the inner image (every pixel
  // needs its mirror pixel inside too); this also keeps far-off or
  // non-finite positions away from the integer conversions below.
  if (!(record->x >= 1 && record->x < cols && record->y >= 1 && record->y < rows)) return;
  const int X = (int)record->x, Y = (int)record->y;
  float **p = image->fel;
  // Row 0 and column 0 are never drawn, nor anything at or past the far edges.
  auto inRows = [rows](int r) { return r > 0 && r < rows; };
  auto inCols = [cols](int c) { return c > 0 && c < cols; };
  // Both arm pixels of one offset are drawn only together, so near a border both arms are cut
  // short equally.
  for (int i = -2; i <= 2; i++) {
    if (inRows(Y) && inRows(Y + i) && inCols(X) && inCols(X + i)) {
      p[Y + i][X] = value;
      p[Y][X + i] = value;
    }
  }
  // A circle wider than the image has no point with all four mirrors inside.
  if (!(std::fabs(record->cornerScale) <= (float)(rows + cols))) return;
  const int R = (int)std::rint(record->cornerScale);
  // For each offset i the ring takes the rounded half-height d and mirrors it across both axes and
  // the diagonal: for R = 3, i = 0, 2, 3 give d = 3, 2, 0. A negative R leaves the loop empty.
  for (int i = -R; i <= R; i++) {
    const int d = (int)std::rint(std::sqrt((float)(R * R - i * i)));
    if (inRows(Y + d) && inRows(Y - d) && inRows(Y + i) && inCols(X + i) && inCols(X + d) &&
        inCols(X - d)) {
      p[Y + d][X + i] = value;
      p[Y - d][X + i] = value;
      p[Y + i][X + d] = value;
      p[Y + i][X - d] = value;
    }
  }
}
