/*
 * Checks GaussMixture on mixtures read from three text files: proportions, centres and
 * covariances, each beginning with its row and column counts. MixtureFiles writes a set of such
 * files with a unique name for each instance and removes them when it is destroyed. The tests
 * cover loading and the computed inverses and normalising factors, status -1 when the files
 * disagree, distance to the nearest component, MAP choice of a component, the covariance and value
 * setters, and the exit on a singular covariance.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "matrix/matrix.h"
#include "stats/gaussMixture.h"

namespace {

// The three mixture files of one test, removed afterwards.
class MixtureFiles {
 public:
  MixtureFiles(const std::string &proportions, const std::string &centres,
               const std::string &covariances) {
    // The process id and a running counter keep the names apart across test processes and across
    // instances within one.
    std::string base = ::testing::TempDir() + "mixture_" + std::to_string(getpid()) + "_" +
                       std::to_string(counter_++);
    paths_[0] = base + ".prop";
    paths_[1] = base + ".cent";
    paths_[2] = base + ".cov";
    std::ofstream(paths_[0]) << proportions;
    std::ofstream(paths_[1]) << centres;
    std::ofstream(paths_[2]) << covariances;
  }
  ~MixtureFiles() {
    // Each file is removed when the object goes, so no test leaves files behind.
    for (auto &p : paths_) std::remove(p.c_str());
  }
  void load(GaussMixture &g) const {
    g.loadMixture(paths_[0].c_str(), paths_[1].c_str(), paths_[2].c_str());
  }

 private:
  std::string paths_[3];
  static int counter_;
};
int MixtureFiles::counter_ = 0;

// One component, identity covariance, centre (0, 0) in two dimensions.
const MixtureFiles &unitMixture() {
  // Built on first use and kept until the program ends, so every test that loads it reads the same
  // files.
  static MixtureFiles files("1 1\n1.\n", "2 1\n0.\n0.\n", "2 2\n1.  0.\n0.  1.\n");
  return files;
}

}  // namespace

TEST(GaussMixture, LoadsConsistentFiles) {
  // Three components in two dimensions; the covariances are three 2 by 2 blocks stacked into a 6
  // by 2 matrix.
  MixtureFiles files("1 3\n0.2  0.3  0.5\n", "2 3\n0  1  2\n0  1  2\n",
                     "6 2\n1 0\n0 1\n2 0\n0 2\n1 0.5\n0.5 1\n");
  GaussMixture g;
  files.load(g);
  EXPECT_EQ(g.nbComponents, 3);
  EXPECT_EQ(g.dim, 2);
  EXPECT_TRUE(g.isOK());
  EXPECT_FLOAT_EQ(g.proportions[2], 0.5f);
  EXPECT_FLOAT_EQ(g.centers[1][0], 1.0f);
  EXPECT_FLOAT_EQ(g.centers[2][1], 2.0f);
  // Matrix indices start at 1 here: (1, 2) is the off-diagonal 0.5 of the third block.
  EXPECT_DOUBLE_EQ((*g.covariances[2])(1, 2), 0.5);
  EXPECT_NEAR((*g.invCovariances[1])(1, 1), 0.5, 1e-15);
  // The second covariance is 2 times the identity, with determinant 4, so the factor is 1 / (2 pi
  // times the square root of 4).
  EXPECT_NEAR(g.normFactors[1], 1 / (2 * M_PI * 2), 1e-7);
}

TEST(GaussMixture, DisagreeingFilesAreReportedByStatus) {
  // Two proportions against three centres: loading sets status -1, and later queries give 0 and no
  // component.
  MixtureFiles files("1 2\n0.5  0.5\n", "2 3\n0  1  2\n0  1  2\n", "4 2\n1 0\n0 1\n1 0\n0 1\n");
  GaussMixture g;
  files.load(g);
  EXPECT_EQ(g.status, -1);
  EXPECT_FALSE(g.isOK());
  float x[] = {0, 0};
  EXPECT_EQ(g.probMAP(x), 0);
  EXPECT_EQ(g.bestComponent, -1);
}

TEST(GaussMixture, DistancesAndDensities) {
  GaussMixture g;
  unitMixture().load(g);
  float x[] = {3, 4}, origin[] = {0, 0};
  EXPECT_FLOAT_EQ(g.distMahal(x, 0), 25);
  EXPECT_FLOAT_EQ(g.densityMahal(origin, 0), static_cast<float>(1 / (2 * M_PI)));
  EXPECT_FLOAT_EQ(g.probMAP(origin), static_cast<float>(1 / (2 * M_PI)));
  EXPECT_EQ(g.bestComponent, 0);
  EXPECT_FLOAT_EQ(g.lastPosterior, 1);
}

TEST(GaussMixture, NearestComponentHasNoDistanceCap) {
  MixtureFiles files("1 2\n0.5  0.5\n", "2 2\n0  300\n0  0\n", "4 2\n1 0\n0 1\n1 0\n0 1\n");
  GaussMixture g;
  files.load(g);
  float far[] = {1000, 0};
  // Without a component index the nearest centre is used: 300 is 700 from 1000, so the result is
  // 700 squared, 490000, with no upper cap.
  EXPECT_FLOAT_EQ(g.distMahal(far), 700.0f * 700.0f);
  EXPECT_EQ(g.bestComponent, 1);
  EXPECT_FLOAT_EQ(g.lastDistance, 490000);
}

TEST(GaussMixture, MapPicksTheLargestPosterior) {
  MixtureFiles files("1 2\n0.9  0.1\n", "2 2\n0  4\n0  0\n", "4 2\n1 0\n0 1\n1 0\n0 1\n");
  GaussMixture g;
  files.load(g);
  float nearSecond[] = {3.5f, 0}, nearFirst[] = {1, 0};
  // Weights 0.9 and 0.1 with centres 0 and 4: at 3.5 the second component still wins despite its
  // small weight.
  g.probMAP(nearSecond);
  EXPECT_EQ(g.bestComponent, 1);
  float w = g.probMAP(nearFirst);
  EXPECT_EQ(g.bestComponent, 0);
  // At x = 1 the squared distance to centre 0 is 1, so the result is 0.9 times exp(-0.5) / (2 pi).
  EXPECT_FLOAT_EQ(w, static_cast<float>(0.9 * std::exp(-0.5) / (2 * M_PI)));
  EXPECT_GT(g.lastPosterior, 0.5f);
}

TEST(GaussMixture, SetCovarianceChecksItsSlotAndUpdatesInverse) {
  GaussMixture g;
  Matrix cov;
  cov.diag({4, 4});
  // Before loading there is no slot to fill, so 0 is returned.
  EXPECT_EQ(g.setCovariance(&cov), 0);  // no slots yet
  unitMixture().load(g);
  g.status = 0;
  // The slot is chosen by status, which then moves on by one; the inverse of diag(4, 4) has 0.25,
  // and the factor uses the square root of the determinant 16, which is 4.
  EXPECT_EQ(g.setCovariance(&cov), 1);
  EXPECT_EQ(g.status, 1);
  EXPECT_NEAR((*g.invCovariances[0])(1, 1), 0.25, 1e-15);
  EXPECT_NEAR(g.normFactors[0], 1 / (2 * M_PI * 4), 1e-8);
  EXPECT_EQ(g.setCovariance(&cov), 0);  // index past the last slot
  Matrix wrongShape(3, 3, 1.0);
  g.status = 0;
  // A matrix of the wrong shape is refused, and status stays as it was.
  EXPECT_EQ(g.setCovariance(&wrongShape), 0);
  EXPECT_EQ(g.status, 0);
}

TEST(GaussMixture, SettersCopyValues) {
  GaussMixture g;
  unitMixture().load(g);
  float p[] = {0.7f};
  g.setProportions(p);
  EXPECT_FLOAT_EQ(g.proportions[0], 0.7f);
  float c0[] = {1, 2};
  float *c[] = {c0};
  g.setCenters(c);
  EXPECT_FLOAT_EQ(g.centers[0][1], 2);
}

TEST(GaussMixtureDeathTest, ZeroCovarianceRowEndsWithSingularMessage) {
  MixtureFiles files("1 1\n1.\n", "2 1\n0.\n0.\n", "2 2\n1.  0.\n0.  0.\n");
  GaussMixture g;
  // A zero row makes the covariance singular, and loading ends the process with code 1 and this
  // message.
  EXPECT_EXIT(files.load(g), ::testing::ExitedWithCode(1), "Singular matrix in routine ludcmp");
}
