// Gaussian mixtures: loading from matrix text files, Mahalanobis distances,
// component densities and the maximum-a-posteriori component.

#include "stats/gaussMixture.h"

#include <cmath>
#include <vector>

#include "matrix/matrix.h"

namespace {

const double kTwoPi = 6.283185307179586;

// 1 / sqrt((2 pi)^d det); a covariance without positive determinant has no
// density, its factor is 0 rather than NaN or infinity.
float normFactor(const Matrix &cov) {
  double det = cov.determinant();
  // f is computed before the check: a zero determinant makes it infinite and a negative one NaN,
  // and every non-positive determinant returns 0.
  double f = 1.0 / std::sqrt(det * std::pow(kTwoPi, cov.ncols));
  if (!(det > 0.0) || !std::isfinite(f)) return 0.0f;
  return static_cast<float>(f);
}

}  // namespace

GaussMixture::~GaussMixture() {
  // releaseCovariances also frees the inverses and normFactors. The centre pointers point into
  // centerBlock, so both arrays are freed.
  releaseCovariances();
  delete[] centerBlock;
  delete[] centers;
  delete[] proportions;
}

void GaussMixture::releaseCovariances() {
  for (int k = 0; k < nbCovariances; k++) {
    if (covariances) delete covariances[k];
    if (invCovariances) delete invCovariances[k];
  }
  delete[] covariances;
  delete[] invCovariances;
  delete[] normFactors;
  // The pointers are nulled so that a later load or the destructor does not free them a second
  // time.
  covariances = invCovariances = nullptr;
  normFactors = nullptr;
}

void GaussMixture::loadProportions(const char *file) {
  Matrix p(file);
  delete[] proportions;
  nbProportions = p.ncols;
  proportions = new float[nbProportions];
  // Only the first row is read, one column per component; Matrix indices start at 1.
  for (int k = 0; k < nbProportions; k++) proportions[k] = static_cast<float>(p(1, k + 1));
}

void GaussMixture::loadCenters(const char *file) {
  Matrix c(file);
  delete[] centerBlock;
  delete[] centers;
  nbCenters = c.ncols;
  centerDim = c.nrows;
  // One contiguous block holds all centres, and column k of the file becomes centers[k]. For d = 3
  // and K = 2, centers[1] starts at centerBlock + 3.
  centerBlock = new float[static_cast<size_t>(nbCenters) * centerDim];
  centers = new float *[nbCenters];
  for (int k = 0; k < nbCenters; k++) {
    centers[k] = centerBlock + static_cast<size_t>(k) * centerDim;
    for (int i = 0; i < centerDim; i++) centers[k][i] = static_cast<float>(c(i + 1, k + 1));
  }
}

void GaussMixture::loadCovariances(const char *file) {
  Matrix c(file);
  releaseCovariances();
  covarianceDim = c.ncols;
  // Rows are split into blocks of covarianceDim rows. A 9 x 3 file gives three 3 x 3 covariances,
  // rows that do not fill a block are dropped, and zero columns give zero components.
  nbCovariances = covarianceDim > 0 ? c.nrows / covarianceDim : 0;
  covariances = new Matrix *[nbCovariances];
  invCovariances = new Matrix *[nbCovariances];
  normFactors = new float[nbCovariances];
  for (int k = 0; k < nbCovariances; k++) {
    // Block k covers rows k d + 1 to (k + 1) d; for d = 3, block 1 is rows 4 to 6.
    Matrix *block = new Matrix(c.getBlock(k * covarianceDim + 1, 1, (k + 1) * covarianceDim, covarianceDim));
    covariances[k] = block;
    // The inverse and normaliser are computed once at load, so distMahal and densityMahal invert
    // nothing per call.
    invCovariances[k] = new Matrix(block->inverse());
    normFactors[k] = normFactor(*block);
  }
}

void GaussMixture::loadMixture(const char *proportionsFile, const char *centresFile,
                               const char *covariancesFile) {
  loadProportions(proportionsFile);
  loadCenters(centresFile);
  loadCovariances(covariancesFile);
  // All three files must agree on K and on d. Otherwise nbComponents and dim keep their earlier
  // values and status becomes -1.
  if (nbProportions == nbCenters && nbCenters == nbCovariances && centerDim == covarianceDim) {
    nbComponents = nbProportions;
    dim = centerDim;
    status = nbComponents;
  } else {
    status = -1;
  }
}

int GaussMixture::isOK() { return status == nbComponents; }

int GaussMixture::setCovariance(Matrix *cov) {
  // Right after a consistent load, status equals nbCovariances, so calls succeed only once status
  // is set lower. Starting from 0, K successful calls bring status back to K and make isOK true.
  if (!covariances || status < 0 || status >= nbCovariances) return 0;
  if (!cov || !cov->isSize(covarianceDim, covarianceDim)) return 0;
  // The new matrices are built before the old ones are deleted, so the slot is replaced in one
  // step.
  Matrix *copy = new Matrix(*cov);
  Matrix *inverse = new Matrix(copy->inverse());
  delete covariances[status];
  delete invCovariances[status];
  covariances[status] = copy;
  invCovariances[status] = inverse;
  normFactors[status] = normFactor(*copy);
  status++;
  return 1;
}

void GaussMixture::setProportions(float *p) {
  // At most min(nbComponents, nbProportions) values are copied, and p must hold that many.
  for (int k = 0; k < nbComponents && k < nbProportions; k++) proportions[k] = p[k];
}

void GaussMixture::setCenters(float **c) {
  for (int k = 0; k < nbComponents && k < nbCenters; k++)
    for (int i = 0; i < dim && i < centerDim; i++) centers[k][i] = c[k][i];
}

// Components that do not exist are infinitely far.
float GaussMixture::distMahal(float *x, int k) {
  // centers and invCovariances are both indexed by k, so each count is checked.
  if (k < 0 || k >= nbComponents || k >= nbCovariances || k >= nbCenters)
    return INFINITY;
  const Matrix &inv = *invCovariances[k];
  const float *mu = centers[k];
  float s = 0.0f;
  for (int i = 0; i < dim; i++) {
    float di = x[i] - mu[i];
    for (int j = 0; j < dim; j++) {
      float dj = x[j] - mu[j];
      s = static_cast<float>(s + di * inv(i + 1, j + 1) * dj);
    }
  }
  return s;
}

float GaussMixture::densityMahal(float *x, int k) {
  if (k < 0 || k >= nbComponents || k >= nbCovariances) return 0.0f;
  // An infinite distance gives exp(-inf) = 0, and a degenerate covariance has a normFactor of 0;
  // either way the density is 0.
  return static_cast<float>(std::exp(-0.5 * distMahal(x, k)) * normFactors[k]);
}

float GaussMixture::probMAP(float *x) {
  std::vector<float> w(nbComponents > 0 ? nbComponents : 0);
  float S = 0.0f;
  for (int k = 0; k < nbComponents; k++) {
    // Components beyond the loaded proportions weigh 0.
    w[k] = densityMahal(x, k) * (k < nbProportions ? proportions[k] : 0.0f);
    S += w[k];
  }
  bestComponent = -1;
  lastPosterior = 0.0f;
  lastDensity = 0.0f;
  // An S of 0, NaN or infinity leaves the reset state, with bestComponent -1 and a result of 0.
  if (!(S > 0.0f) || !std::isfinite(S)) return 0.0f;
  for (int k = 0; k < nbComponents; k++) {
    float posterior = w[k] / S;
    // Strict > keeps the lowest index on ties. The posterior only ranks the components; the value
    // returned is the unnormalised weight w[k].
    if (posterior > lastPosterior) {
      lastPosterior = posterior;
      bestComponent = k;
      lastDensity = w[k];
    }
  }
  return lastDensity;
}

float GaussMixture::distMahal(float *x) {
  float best = INFINITY;
  for (int k = 0; k < nbComponents; k++) {
    float d = distMahal(x, k);
    // bestComponent changes only when some distance is below infinity. With no components, or all
    // distances infinite or NaN, it keeps its earlier value while lastDistance becomes infinity.
    if (d < best) {
      best = d;
      bestComponent = k;
    }
  }
  lastDistance = best;
  return best;
}
