/*
 * Checks the learnt descriptor tables in two ways and writes a report line for each result. First,
 * against training samples: projection tables must reproduce the training mean exactly, have
 * orthonormal rows and give variance that never rises along the rows, and scale tables must give
 * unit variance in every varying dimension. Second, on held-out photos: each photo is described
 * once as loaded and again after a 90-degree turn or a halving. Mutual nearest neighbours are then
 * counted for the learnt tables and for random or identity baselines. Only checkAgainstTraining
 * counts failures.
 */
#include "tools/learn-tables/tableCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "ImageContent/imageContent.h"
#include "tools/learn-tables/regionPatches.h"

namespace {

// Every argument is passed as a double, so a format may only use double conversions, at most three
// of them; output longer than 159 characters is cut off.
std::string fmt(const char *format, double a, double b = 0, double c = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// Prints "ok" or "FAILED" with the line and counts failures.
struct Verdicts {
  std::ostream &out;
  // Only failed checks are counted; this becomes checkAgainstTraining's return value.
  int failures = 0;
  void check(bool ok, const std::string &what) {
    out << (ok ? "ok      " : "FAILED  ") << what << "\n";
    if (!ok) ++failures;
  }
};

// The training mean is rounded to float before the comparison, so a table stored as the float of
// the double mean gives exactly 0 here.
double maxMeanError(const SampleSet &s, const float *table) {
  const std::vector<double> mean = sampleMean(s);
  double worst = 0;
  for (int i = 0; i < s.dim(); ++i) worst = std::max(worst, std::fabs((double)table[i] - (float)mean[i]));
  return worst;
}

// Checks each pair of rows once, including a row with itself. Dot products are summed in double,
// and the result is the largest deviation from the identity, e.g. 1e-7 when a row's squared length
// is 1.0000001.
double orthonormalityError(const float *basis, int rows, int width) {
  double worst = 0;
  for (int a = 0; a < rows; ++a) {
    for (int b = a; b < rows; ++b) {
      double dot = 0;
      for (int i = 0; i < width; ++i) dot += (double)basis[a * width + i] * basis[b * width + i];
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  }
  return worst;
}

// Variance of the training samples along each basis row (centred on mean).
std::vector<double> rowVariances(const SampleSet &s, const float *mean, const float *basis,
                                 int rows, int width) {
  // centred is reused for every sample, and each row's projection is squared and summed. Dividing
  // by the count gives the variance along that row, since the samples are centred on the table
  // mean.
  std::vector<double> var(rows, 0.0), centred(s.dim());
  for (size_t k = 0; k < s.count(); ++k) {
    const float *x = s.row(k);
    for (int i = 0; i < s.dim(); ++i) centred[i] = (double)x[i] - mean[i];
    for (int r = 0; r < rows; ++r) {
      double p = 0;
      const float *row = basis + (size_t)r * width;
      for (int i = 0; i < s.dim(); ++i) p += row[i] * centred[i];
      var[r] += p * p;
    }
  }
  for (double &v : var) v /= (double)std::max<size_t>(1, s.count());
  return var;
}

// Largest increase of the variance from one row to the next, relative to
// the row's variance (0 when the variances never increase).
double largestIncrease(const std::vector<double> &var) {
  double worst = 0;
  // For a relative rise, variances 2.0 then 2.1 give 0.05; a falling sequence leaves 0.
  for (size_t r = 1; r < var.size(); ++r)
    if (var[r] > var[r - 1]) worst = std::max(worst, (var[r] - var[r - 1]) / var[r - 1]);
  return worst;
}

// Scaling a value by s multiplies its variance by s squared, so with scale = 1/stddev each varying
// dimension comes out at 1.
std::vector<double> scaledVariances(const SampleSet &s, const float *scale) {
  std::vector<double> mean = sampleMean(s), var = sampleVariance(s, mean);
  for (int i = 0; i < s.dim(); ++i) var[i] *= (double)scale[i] * scale[i];
  return var;
}

// Varying dimensions only: a constant dimension keeps the scale 1.
std::pair<double, double> varianceRange(const std::vector<double> &var) {
  // When every dimension is constant, the range stays (1e300, 0), and checkScale then fails.
  double lo = 1e300, hi = 0;
  for (double v : var) {
    if (v == 0) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

void checkProjection(Verdicts &v, const char *name, const SampleSet &s, const float *mean,
                     const float *basis, int rows, int width, int usedRows) {
  // Requires exact equality, not a tolerance.
  v.check(maxMeanError(s, mean) == 0,
          std::string(name) + " mean equals the training mean" +
              fmt(" (largest difference %g)", maxMeanError(s, mean)));
  const double ortho = orthonormalityError(basis, rows, width);
  v.check(ortho < 1e-5, std::string(name) + fmt(" rows orthonormal (largest error %.3g)", ortho));
  const std::vector<double> var = rowVariances(s, mean, basis, rows, width);
  const double increase = largestIncrease(var);
  // var.front() and var.back() fill the first two slots of the format; the third is unused.
  v.check(increase < 1e-4, std::string(name) +
                               fmt(" training variance decreases along the rows (%.6g to %.6g",
                                   var.front(), var.back()) +
                               fmt(", largest relative increase %.3g)", increase));
  // total is the trace of the sample covariance, which any orthonormal basis of the full space
  // preserves. kept/total is therefore the share explained by the first usedRows rows: row
  // variances 6, 3 and 1 with two used rows give 90%.
  double kept = 0, total = 0;
  std::vector<double> mu = sampleMean(s), all = sampleVariance(s, mu);
  for (double a : all) total += a;
  for (int r = 0; r < usedRows; ++r) kept += var[r];
  v.out << "        " << name << fmt(": the %.0f used rows explain %.1f%% of the variance\n",
                                     usedRows, 100.0 * kept / total);
}

void checkScale(Verdicts &v, const char *name, const SampleSet &s, const float *scale) {
  const std::pair<double, double> range = varianceRange(scaledVariances(s, scale));
  v.check(std::fabs(range.first - 1) < 1e-5 && std::fabs(range.second - 1) < 1e-5,
          std::string(name) + fmt(" scaled training variance %.7f .. %.7f", range.first,
                                  range.second));
}

}  // namespace

int checkAgainstTraining(const TrainingSamples &s, std::ostream &report) {
  Verdicts v{report};
  bool zeros = true;
  // The GLOH table's columns from kGlohFilled to the end must be zero in the mean and in every
  // basis row, so unfilled raw values never reach the projection.
  for (int i = kGlohFilled; i < ESiftSize; ++i) {
    zeros = zeros && esift_pca_avg[i] == 0.0f;
    for (int r = 0; r < ESIFT_PCA_ROWS; ++r) zeros = zeros && esift_pca_base[r][i] == 0.0f;
  }
  v.check(zeros, "GLOH mean and basis entries 204..299 are 0");
  checkProjection(v, "GLOH", s.gloh, esift_pca_avg, &esift_pca_base[0][0], ESIFT_PCA_ROWS,
                  ESiftSize, ESIFT_PCA_DIM);
  checkProjection(v, "shape context", s.shapeContext, sc_pca_avg, &sc_pca_base[0][0], ShapeSize,
                  ShapeSize, SC_PCA_DIM);
  // Gradient PCA is checked with all its rows counted as used.
  checkProjection(v, "gradient PCA", s.gradientPca, avgs, &eigs[0][0], PCALEN, GPLEN, PCALEN);
  checkScale(v, "stf_base", s.steerable, stf_base);
  checkScale(v, "dinv_base", s.invariants, dinv_base);
  checkScale(v, "mom_base", s.moments, mom_base);
  checkScale(v, "cf_base", s.complexFilters, cf_base);
  return v.failures;
}

void reportHeldOutVariance(const TrainingSamples &s, std::ostream &report) {
  // The same scale tables as in checkScale, but only reported. Variances far from 1 show how the
  // held-out photos differ from the training set.
  const struct {
    const char *name;
    const SampleSet &set;
    const float *scale;
  } rows[] = {{"stf_base", s.steerable, stf_base},
              {"dinv_base", s.invariants, dinv_base},
              {"mom_base", s.moments, mom_base},
              {"cf_base", s.complexFilters, cf_base}};
  report << "held-out photos: " << s.gloh.count() << " patches\n";
  for (const auto &row : rows) {
    const std::vector<double> var = scaledVariances(row.set, row.scale);
    report << "        " << row.name << " scaled variance per value:";
    for (double x : var) report << fmt(" %.2f", x);
    report << "\n";
  }
}

namespace {

struct Place {
  float x, y, scale;
  // The photo field keeps patches of different photos apart after they are pooled into one
  // PhotoPatches.
  int photo;  // index of the photo in the check
};

// Raw vectors of every patch of one photo, with the place of its region.
struct PhotoPatches {
  // Entry i of places31 belongs to row i of gloh, sc, gradient31, stf, dinv, mom and cf, because
  // each is appended in the same callback. places41 pairs with gradient41 in the same way.
  std::vector<Place> places31, places41;
  SampleSet gloh{ESiftSize}, sc{ShapeSize}, gradient31{GPLEN}, gradient41{GPLEN};
  SampleSet stf{kRawSteerable}, dinv{kRawInvariants}, mom{kRawMoments}, cf{kRawComplex};
};

// Adds the patches of one photo to p.
void describePhoto(ImageContent *grey, int photo, PhotoPatches &p) {
  FeatureList regions;
  detectRegions(grey, regions);
  // One buffer serves every raw descriptor; each SampleSet::add copies only its own dim values
  // from it.
  std::vector<float> v(GPLEN);
  forEachPatch(grey, regions, kToolPatchSize, [&](const CornerDescriptor &r, ImageContent *patch) {
    p.places31.push_back({r.x, r.y, r.cornerScale, photo});
    rawGloh(patch, v.data());
    p.gloh.add(v.data());
    rawShapeContext(patch, v.data());
    p.sc.add(v.data());
    rawGradientPca(patch, v.data());
    p.gradient31.add(v.data());
    rawSteerable(patch, v.data());
    p.stf.add(v.data());
    rawDiffInvariants(patch, v.data());
    p.dinv.add(v.data());
    rawMoments(patch, v.data());
    p.mom.add(v.data());
    rawComplexFilters(patch, v.data());
    p.cf.add(v.data());
  });
  // The same regions are cut a second time at the gradient-PCA patch size, so gradient41 has its
  // own place list.
  forEachPatch(grey, regions, kGradientPcaPatchSize,
               [&](const CornerDescriptor &r, ImageContent *patch) {
                 p.places41.push_back({r.x, r.y, r.cornerScale, photo});
                 rawGradientPca(patch, v.data());
                 p.gradient41.add(v.data());
               });
  deleteCorners(regions);
}

// Maps one raw vector to the vector whose Euclidean distances mutualMatches compares.
typedef std::function<std::vector<double>(const float *)> Descriptor;

// Captures the table pointers by value, so the tables must outlive the returned function. In
// reportMatching the random bases are locals that live until all matching is done.
Descriptor projected(const float *mean, const float *basis, int rows, int width) {
  return [=](const float *x) {
    std::vector<double> out(rows, 0.0);
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < width; ++i) out[r] += (double)basis[(size_t)r * width + i] * (x[i] - mean[i]);
    return out;
  };
}

// With a table of ones, this is the raw vector's first n values unchanged, the baseline without
// learnt scales.
Descriptor scaled(const float *scale, int n) {
  return [=](const float *x) {
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = (double)x[i] * scale[i];
    return out;
  };
}

// rows orthonormal random vectors over the first `filled` of width values
// (fixed seed, Gram-Schmidt).
std::vector<float> randomBasis(int rows, int width, int filled, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<double> b((size_t)rows * width, 0.0);
  for (int r = 0; r < rows; ++r) {
    double *row = &b[(size_t)r * width];
    // Uniform values in [-0.5, 0.5) from the 32-bit generator. The first row uses the seed's first
    // outputs, so each seed gives a fixed basis.
    for (int i = 0; i < filled; ++i) row[i] = (double)generator() / 4294967296.0 - 0.5;
    // Each new row has its projection on every earlier unit row subtracted before it is
    // normalised. Entries past `filled` stay 0, because they are 0 in every row.
    for (int q = 0; q < r; ++q) {
      const double *prev = &b[(size_t)q * width];
      double dot = 0;
      for (int i = 0; i < width; ++i) dot += row[i] * prev[i];
      for (int i = 0; i < width; ++i) row[i] -= dot * prev[i];
    }
    double norm = 0;
    for (int i = 0; i < width; ++i) norm += row[i] * row[i];
    for (int i = 0; i < width; ++i) row[i] /= std::sqrt(norm);
  }
  return std::vector<float>(b.begin(), b.end());
}

struct MatchCount {
  size_t correct = 0, possible = 0;
};

// Where a place of photo A lies in photo B.
typedef std::function<Place(const Place &)> Transform;

// The same photo, within 2 pixels of B and a scale within a factor 1.5.
bool samePlace(const Place &a, const Place &b, const Transform &toB) {
  if (a.photo != b.photo) return false;
  const Place e = toB(a);
  // A match needs both conditions: a squared distance of at most 4 pixels squared, and a scale
  // ratio strictly between 1/1.5 and 1.5. Scales of 3 and 4.4 give a ratio of 1.47, which passes.
  const float dx = b.x - e.x, dy = b.y - e.y, ratio = b.scale / e.scale;
  return dx * dx + dy * dy <= 4.0f && ratio < 1.5f && ratio > 1 / 1.5f;
}

// Photo halved by 2 x 2 block means (odd last rows and columns dropped).
std::unique_ptr<ImageContent> halve(ImageContent *image) {
  // Integer halving drops an odd last row or column: a 101 x 99 image gives 50 x 49.
  const int rows = (int)image->y() / 2, cols = (int)image->x() / 2;
  std::unique_ptr<ImageContent> half(new ImageContent(rows, cols));
  float **p = image->fel;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      half->fel[r][c] = (p[2 * r][2 * c] + p[2 * r][2 * c + 1] + p[2 * r + 1][2 * c] +
                         p[2 * r + 1][2 * c + 1]) / 4;
  return half;
}

// Mutual nearest neighbours (Euclidean) between the patches of A and B that
// lie at corresponding places.
MatchCount mutualMatches(const SampleSet &a, const std::vector<Place> &pa, const SampleSet &b,
                         const std::vector<Place> &pb, const Transform &toB,
                         const Descriptor &describe) {
  // Every patch is described once up front, so the quadratic search below only compares stored
  // vectors.
  std::vector<std::vector<double>> da, db;
  for (size_t i = 0; i < a.count(); ++i) da.push_back(describe(a.row(i)));
  for (size_t j = 0; j < b.count(); ++j) db.push_back(describe(b.row(j)));
  std::vector<size_t> bestForA(da.size(), 0), bestForB(db.size(), 0);
  std::vector<double> distA(da.size(), 1e300), distB(db.size(), 1e300);
  for (size_t i = 0; i < da.size(); ++i) {
    for (size_t j = 0; j < db.size(); ++j) {
      double d = 0;
      for (size_t k = 0; k < da[i].size(); ++k) {
        const double e = da[i][k] - db[j][k];
        d += e * e;
      }
      // Strict less-than keeps the earliest index on equal distances. Both nearest-neighbour
      // tables are filled in the same single pass over all pairs.
      if (d < distA[i]) distA[i] = d, bestForA[i] = j;
      if (d < distB[j]) distB[j] = d, bestForB[j] = i;
    }
  }
  MatchCount count;
  for (size_t i = 0; i < da.size(); ++i) {
    // A patch of A counts as possible only if some patch of B lies at its corresponding place.
    // Patches without a counterpart affect neither count, but they can still win as nearest
    // neighbours.
    bool possible = false;
    for (size_t j = 0; j < db.size() && !possible; ++j) possible = samePlace(pa[i], pb[j], toB);
    if (!possible) continue;
    ++count.possible;
    const size_t j = bestForA[i];
    // Correct means i and j choose each other, and the chosen j is also at the right place and
    // scale.
    if (bestForB[j] == i && samePlace(pa[i], pb[j], toB)) ++count.correct;
  }
  return count;
}

}  // namespace

void reportMatching(const std::vector<std::string> &photos, std::ostream &report) {
  const std::vector<float> randomGloh = randomBasis(ESIFT_PCA_DIM, ESiftSize, kGlohFilled, 1);
  const std::vector<float> randomSc = randomBasis(SC_PCA_DIM, ShapeSize, ShapeSize, 2);
  const std::vector<float> randomGradient = randomBasis(PCALEN, GPLEN, GPLEN, 3);
  // Sized to the largest descriptor, ESiftSize; each unit-scale variant reads only its own first
  // values.
  const std::vector<float> ones(ESiftSize, 1.0f);

  struct Variant {
    const char *name;
    // A member pointer selects the same descriptor set in photo pass a and in each changed pass b.
    const SampleSet PhotoPatches::*set;
    bool at41;
    Descriptor describe;
  };
  const std::vector<Variant> variants = {
      {"gloh, learnt tables   ", &PhotoPatches::gloh, false,
       projected(esift_pca_avg, &esift_pca_base[0][0], ESIFT_PCA_DIM, ESiftSize)},
      {"gloh, random basis    ", &PhotoPatches::gloh, false,
       projected(esift_pca_avg, randomGloh.data(), ESIFT_PCA_DIM, ESiftSize)},
      {"gloh, no projection   ", &PhotoPatches::gloh, false, scaled(ones.data(), kGlohFilled)},
      {"sc, learnt tables     ", &PhotoPatches::sc, false,
       projected(sc_pca_avg, &sc_pca_base[0][0], SC_PCA_DIM, ShapeSize)},
      {"sc, random basis      ", &PhotoPatches::sc, false,
       projected(sc_pca_avg, randomSc.data(), SC_PCA_DIM, ShapeSize)},
      {"sc, no projection     ", &PhotoPatches::sc, false, scaled(ones.data(), ShapeSize)},
      {"pca 31x31, learnt     ", &PhotoPatches::gradient31, false,
       projected(avgs, &eigs[0][0], PCALEN, GPLEN)},
      {"pca 31x31, random     ", &PhotoPatches::gradient31, false,
       projected(avgs, randomGradient.data(), PCALEN, GPLEN)},
      {"pca 41x41, learnt     ", &PhotoPatches::gradient41, true,
       projected(avgs, &eigs[0][0], PCALEN, GPLEN)},
      {"pca 41x41, random     ", &PhotoPatches::gradient41, true,
       projected(avgs, randomGradient.data(), PCALEN, GPLEN)},
      {"dinv, learnt scales   ", &PhotoPatches::dinv, false, scaled(dinv_base, kRawInvariants)},
      {"dinv, unit scales     ", &PhotoPatches::dinv, false, scaled(ones.data(), kRawInvariants)},
      {"mom, learnt scales    ", &PhotoPatches::mom, false, scaled(mom_base, kRawMoments)},
      {"mom, unit scales      ", &PhotoPatches::mom, false, scaled(ones.data(), kRawMoments)},
      {"cf, learnt scales     ", &PhotoPatches::cf, false, scaled(cf_base, kRawComplex)},
      {"cf, unit scales       ", &PhotoPatches::cf, false, scaled(ones.data(), kRawComplex)},
      {"stf, learnt scales    ", &PhotoPatches::stf, false, scaled(stf_base, kRawSteerable)},
      {"stf, unit scales      ", &PhotoPatches::stf, false, scaled(ones.data(), kRawSteerable)},
  };

  report << "matching the held-out photos with changed copies: correct mutual nearest\n"
            "neighbours among the patches of all photos / patches that have a counterpart\n"
            "at the same place and scale\n";
  PhotoPatches a;
  std::vector<int> rows;
  for (size_t k = 0; k < photos.size(); ++k) {
    std::unique_ptr<ImageContent> grey = loadGreyImage(photos[k]);
    // A height of 0 marks a photo that failed to load. The changed passes skip it, and the height
    // is needed for the rotation transform.
    rows.push_back(grey ? (int)grey->y() : 0);
    if (grey) describePhoto(grey.get(), (int)k, a);
  }
  for (int change = 0; change < 2; ++change) {
    PhotoPatches b;
    for (size_t k = 0; k < photos.size(); ++k) {
      // The photo is loaded again for each change rather than kept, so only one image is held at a
      // time.
      if (rows[k] == 0) continue;
      std::unique_ptr<ImageContent> grey = loadGreyImage(photos[k]);
      std::unique_ptr<ImageContent> changed =
          change == 0 ? rotateClockwise(grey.get()) : halve(grey.get());
      describePhoto(changed.get(), (int)k, b);
    }
    const Transform toB = change == 0 ? Transform([&rows](const Place &p) {
      // A clockwise turn sends column x to row x and row y to column rows-1-y. In a 100-row photo,
      // (10, 20) goes to (79, 10).
      return Place{(float)(rows[p.photo] - 1) - p.y, p.x, p.scale, p.photo};
    })
                                      : Transform([](const Place &p) {
                                          // A halved pixel c averages source pixels 2c and 2c+1,
                                          // whose centre is 2c + 0.5. So source x = 10.5 maps to
                                          // 5, and the scale halves as well.
                                          return Place{(p.x - 0.5f) / 2, (p.y - 0.5f) / 2,
                                                       p.scale / 2, p.photo};
                                        });
    report << (change == 0 ? "  turned by 90 degrees: " : "  halved in size: ")
           << a.places31.size() << " and " << b.places31.size() << " patches\n";
    for (const Variant &variant : variants) {
      const std::vector<Place> &pa = variant.at41 ? a.places41 : a.places31;
      const std::vector<Place> &pb = variant.at41 ? b.places41 : b.places31;
      // Each variant compares the same photo set against its changed copy, with places and
      // descriptors taken from matching lists.
      const MatchCount c =
          mutualMatches(a.*variant.set, pa, b.*variant.set, pb, toB, variant.describe);
      report << "    " << variant.name
             << fmt("%5.0f / %5.0f = %5.1f%%\n", (double)c.correct, (double)c.possible,
                    100.0 * c.correct / std::max<size_t>(1, c.possible));
    }
  }
}
