#ifndef STATS_GAUSSMIXTURE_H
#define STATS_GAUSSMIXTURE_H

// A mixture of K multivariate Gaussian components over d-dimensional float
// vectors, loaded from three matrix text files: proportions (1 x K), centres
// (d x K, one column per component) and covariances (K d x d blocks stacked).

class Matrix;

class GaussMixture {
 public:
  Matrix **covariances = nullptr;     // K covariance matrices (d x d), owned
  Matrix **invCovariances = nullptr;  // their inverses, owned
  float *normFactors = nullptr;       // 1 / sqrt((2 pi)^d det(covariance))
  float **centers = nullptr;          // K pointers into one block of K*d floats
  float *proportions = nullptr;
  int nbComponents = 0;
  int nbProportions = 0;
  int nbCenters = 0;
  int nbCovariances = 0;
  int dim = 0;
  int centerDim = 0;
  int covarianceDim = 0;
  int status = 0;  // K when consistent, -1 when not; count of setCovariance
  float lastDensity = 0;
  float lastDistance = 0;
  float lastPosterior = 0;
  int bestComponent = 0;

  GaussMixture() = default;
  ~GaussMixture();
  GaussMixture(const GaussMixture &) = delete;
  GaussMixture &operator=(const GaussMixture &) = delete;

  void loadProportions(const char *file);
  void loadCenters(const char *file);
  void loadCovariances(const char *file);
  void loadMixture(const char *proportions, const char *centres, const char *covariances);
  int isOK();

  // Stores a copy of *cov (with its inverse and normaliser) at index status and
  // increments status. Returns 0 and changes nothing when that slot does not
  // exist or cov is not covarianceDim x covarianceDim; 1 otherwise.
  int setCovariance(Matrix *cov);
  void setProportions(float *p);
  void setCenters(float **c);

  float distMahal(float *x, int k);
  float densityMahal(float *x, int k);
  // Weighted density of the maximum-a-posteriori component; when no component
  // has a positive posterior, bestComponent is -1 and the result 0.
  float probMAP(float *x);
  // Smallest distance over all components (+infinity when there is none).
  float distMahal(float *x);

 private:
  float *centerBlock = nullptr;  // the K*d floats the centres point into
  void releaseCovariances();
};

#endif
