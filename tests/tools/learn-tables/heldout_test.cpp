// The learnt tables on photos kept out of training: the descriptor families
// equal the generator's raw stages followed by the tables, the scaled values
// keep about unit variance, and the leading basis rows keep the variance.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ImageContent/checkedRows.h"
#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "features/corner.h"
#include "tests/support/fixtureCache.h"
#include "tests/support/scratch.h"
#include "tools/learn-tables/regionPatches.h"
#include "tools/learn-tables/trainingSamples.h"

namespace {

const std::vector<std::string> kHeldOut = {TEST_DATA_DIR "/HappyFish.png",
                                           TEST_DATA_DIR "/home.pgm",
                                           TEST_DATA_DIR "/smarties.png"};

// The sets of the samples, each with its file name in the fixture cache.
std::vector<std::pair<SampleSet *, std::string>> setsOf(TrainingSamples &s) {
  return {{&s.steerable, "steerable"}, {&s.invariants, "invariants"},
          {&s.moments, "moments"},     {&s.complexFilters, "complex"},
          {&s.gloh, "gloh"},           {&s.shapeContext, "shape"},
          {&s.gradientPca, "gradientPca"}};
}

// Raw samples of the held-out photos, collected once per build tree (the
// tests run in processes of their own): the first collects them and keeps
// each set's values in a file, the others read the files.
const TrainingSamples &heldOut() {
  static TrainingSamples samples;
  static bool done = false;
  if (done) return samples;
  done = true;
  const std::string dir = scratchDir("samples");
  std::vector<std::string> inputs = kHeldOut;
  inputs.push_back(TEST_BINARY_DIR "/tests/tools/learn-tables/learn_tables_tests");
  const std::string made =
      cachedFixture(dir, "held-out samples", inputs, [](const std::string &into) {
        TrainingSamples collected;
        if (!collectSamples(kHeldOut, collected, false)) return std::string("no samples");
        for (const auto &set : setsOf(collected)) {
          std::ofstream out(into + "/" + set.second, std::ios::binary);
          for (size_t k = 0; k < set.first->count(); ++k)
            out.write((const char *)set.first->row(k), sizeof(float) * set.first->dim());
          if (!out) return "cannot write " + set.second;
        }
        return std::string();
      });
  EXPECT_EQ(made, "");
  for (const auto &set : setsOf(samples)) {
    std::ifstream in(dir + "/" + set.second, std::ios::binary);
    std::vector<float> row(set.first->dim());
    while (in.read((char *)row.data(), sizeof(float) * row.size())) set.first->add(row.data());
  }
  return samples;
}

void expectSameValues(const CornerDescriptor &a, const CornerDescriptor &b, const char *what) {
  ASSERT_EQ(a.size, b.size) << what;
  for (int i = 0; i < a.size; ++i) ASSERT_EQ(a.vec[i], b.vec[i]) << what << " value " << i;
}

// A record holding n raw values.
void setValues(CornerDescriptor &r, const float *v, int n) {
  r.allocVec(n);
  for (int i = 0; i < n; ++i) r.vec[i] = v[i];
}

// The generator learns from the families' raw stages (the steps before the
// tables); the families must be exactly those stages followed by the tables.
TEST(RawStages, FamiliesAreTheRawStagesFollowedByTheTables) {
  std::unique_ptr<ImageContent> grey = loadGreyImage(kHeldOut[0]);
  ASSERT_TRUE(grey);
  FeatureList regions;
  detectRegions(grey.get(), regions);
  ASSERT_GT(regions.size(), 50u);
  int patches = 0;
  forEachPatch(grey.get(), regions, kToolPatchSize,
               [&](const CornerDescriptor &, ImageContent *patch) {
                 ++patches;
                 float v[ESiftSize];
                 CornerDescriptor family, expected;

                 computeGloh(patch, &family);
                 rawGloh(patch, v);
                 setValues(expected, v, ESiftSize);
                 expected.pca(ESIFT_PCA_DIM, esift_pca_avg, &esift_pca_base[0][0]);
                 expectSameValues(family, expected, "gloh");

                 computeShapeContext(patch, &family);
                 rawShapeContext(patch, v);
                 setValues(expected, v, ShapeSize);
                 expected.pca(SC_PCA_DIM, sc_pca_avg, &sc_pca_base[0][0]);
                 expectSameValues(family, expected, "shape context");

                 computeSteerableFilters(patch, &family);
                 rawSteerable(patch, v);
                 setValues(expected, v, kRawSteerable);
                 expectSameValues(family, expected, "steerable filters");

                 const struct {
                   const char *name;
                   int (*routine)(ImageContent *, CornerDescriptor *);
                   void (*raw)(ImageContent *, float *);
                   int n;
                   const float *scale;
                 } scaled[] = {{"invariants", computeDiffInvariants, rawDiffInvariants,
                                kRawInvariants, dinv_base},
                               {"moments", computeMoments, rawMoments, kRawMoments, mom_base},
                               {"complex filters", computeComplexFilters, rawComplexFilters,
                                kRawComplex, cf_base}};
                 for (const auto &s : scaled) {
                   s.routine(patch, &family);
                   s.raw(patch, v);
                   setValues(expected, v, s.n);
                   expected.changeBase(s.scale);
                   expectSameValues(family, expected, s.name);
                 }
               });
  EXPECT_GT(patches, 50);

  std::vector<float> g(GPLEN);
  forEachPatch(grey.get(), regions, kGradientPcaPatchSize,
               [&](const CornerDescriptor &, ImageContent *patch) {
                 CornerDescriptor family;
                 computeGradientPca(patch, &family);
                 rawGradientPca(patch, g.data());
                 ASSERT_EQ(family.size, PCALEN);
                 for (int j = 0; j < PCALEN; ++j) {
                   float sum = 0.0f;
                   for (int i = 0; i < GPLEN; ++i) sum += (g[i] - avgs[i]) * eigs[j][i];
                   ASSERT_EQ(family.vec[j], sum) << j;
                 }
               });
  deleteCorners(regions);
}

// Collecting the held-out samples takes a while: each test below walks a
// table of cases over one collection.

struct ScaledCase {
  const char *name;
  const SampleSet TrainingSamples::*set;
  const float *scale;
};

const ScaledCase kScaled[] = {{"stf", &TrainingSamples::steerable, stf_base},
                              {"dinv", &TrainingSamples::invariants, dinv_base},
                              {"mom", &TrainingSamples::moments, mom_base},
                              {"cf", &TrainingSamples::complexFilters, cf_base}};

// Unit variance on the training photos (checked by the generator) and close
// to it on photos that the tables have not seen.
TEST(HeldOut, ScaledValuesKeepAboutUnitVariance) {
  for (const ScaledCase &c : kScaled) {
    SCOPED_TRACE(c.name);
    const SampleSet &s = heldOut().*c.set;
    ASSERT_GT(s.count(), 1000u);
    const std::vector<double> var = sampleVariance(s, sampleMean(s));
    for (int i = 0; i < s.dim(); ++i) {
      const double scaled = var[i] * c.scale[i] * c.scale[i];
      EXPECT_GT(scaled, 1 / 3.0) << "value " << i;
      EXPECT_LT(scaled, 3.0) << "value " << i;
    }
  }
}

struct ProjectionCase {
  const char *name;
  const SampleSet TrainingSamples::*set;
  const float *mean, *basis;
  int width, usedRows, block;
  double minimumShare;  // of the held-out variance kept by the used rows
};

const ProjectionCase kProjections[] = {
    {"gloh", &TrainingSamples::gloh, esift_pca_avg, &esift_pca_base[0][0], ESiftSize,
     ESIFT_PCA_DIM, 32, 0.9},
    {"shape context", &TrainingSamples::shapeContext, sc_pca_avg, &sc_pca_base[0][0], ShapeSize,
     SC_PCA_DIM, 9, 0.6},
    {"gradient PCA", &TrainingSamples::gradientPca, avgs, &eigs[0][0], GPLEN, PCALEN, 9, 0.3}};

// Adds the squared dot product of each of the `rows` basis rows (`width`
// apart) with the centred sample of `dim` values to var. Under the
// sanitizers this loop, one check per load, was most of the program's time:
// its caller checks the three blocks whole instead.
UNCHECKED_ROW_LOOP void addSquaredProjections(const float *basis, int width, int rows,
                                              const double *centred, int dim, double *var) {
  for (int r = 0; r < rows; ++r) {
    double dot = 0;
    for (int i = 0; i < dim; ++i) dot += basis[(size_t)r * width + i] * centred[i];
    var[r] += dot * dot;
  }
}

// Variance of the held-out samples along each used row, centred on the
// learnt mean.
std::vector<double> rowVariances(const SampleSet &s, const ProjectionCase &p) {
  std::vector<double> var(p.usedRows, 0.0), centred(s.dim());
  requireAddressable(p.basis, sizeof(float) * ((size_t)(p.usedRows - 1) * p.width + s.dim()));
  requireAddressable(centred.data(), sizeof(double) * centred.size());
  requireAddressable(var.data(), sizeof(double) * var.size());
  for (size_t k = 0; k < s.count(); ++k) {
    for (int i = 0; i < s.dim(); ++i) centred[i] = (double)s.row(k)[i] - p.mean[i];
    addSquaredProjections(p.basis, p.width, p.usedRows, centred.data(), s.dim(), var.data());
  }
  for (double &v : var) v /= (double)s.count();
  return var;
}

// The explained variance decreases along the rows: on unseen photos single
// neighbouring rows may swap, but the mean over blocks of rows falls. And
// the used rows keep far more of the variance than a random subspace of the
// same size would (its expected share is rows / dimension).
TEST(HeldOut, ProjectionsKeepTheVarianceInDecreasingOrder) {
  for (const ProjectionCase &p : kProjections) {
    SCOPED_TRACE(p.name);
    const SampleSet &s = heldOut().*p.set;
    const std::vector<double> var = rowVariances(s, p);
    double previous = INFINITY;
    for (int b0 = 0; b0 + p.block <= p.usedRows; b0 += p.block) {
      double sum = 0;
      for (int r = b0; r < b0 + p.block; ++r) sum += var[r];
      EXPECT_LT(sum / p.block, previous) << "rows " << b0 << "..";
      previous = sum / p.block;
    }
    const std::vector<double> all = sampleVariance(s, sampleMean(s));
    double kept = 0, total = 0;
    for (double v : var) kept += v;
    for (double v : all) total += v;
    EXPECT_GT(kept / total, p.minimumShare);
  }
}

}  // namespace
