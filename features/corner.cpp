/*
 * Implements the region record's constructors and bounds test, and the descriptor record's array
 * ownership, copying, changes of basis, PCA projection and packed database blocks, plus list
 * helpers. The descriptor array vec comes from new[] and is replaced only through allocVec or
 * initd, which release the old one first. copy and pca therefore resize through allocVec before
 * writing values. The database methods pack the record into a local block of size + 10 floats, and
 * the readers unpack that same block. deleteCorners must be used to free lists, since a record's
 * destructor leaves its grouped features alone.
 */
#include "features/corner.h"

#include <vector>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

Corner::Corner(const Corner *other) {
  point_type = other->point_type;
  x = other->x;
  y = other->y;
  cornerness = other->cornerness;
  cornerScale = other->cornerScale;
  angle = other->angle;
}

Corner::Corner(float x_in, float y_in) : x(x_in), y(y_in) {}

Corner::Corner(float x_in, float y_in, float cornerness_in)
    : x(x_in), y(y_in), cornerness(cornerness_in) {}

Corner::Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in)
    : x(x_in), y(y_in), cornerness(cornerness_in), cornerScale(cornerScale_in) {}

Corner::Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in, float angle_in)
    : x(x_in), y(y_in), cornerness(cornerness_in), cornerScale(cornerScale_in), angle(angle_in) {}

Corner::Corner(float x_in, float y_in, float cornerScale_in, float angle_in, int extremum_type_in)
    : x(x_in), y(y_in), cornerScale(cornerScale_in), angle(angle_in),
      extremum_type(extremum_type_in) {}

Corner::Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in,
               float featureA_in, float featureB_in)
    : x(x_in), y(y_in), featureA(featureA_in), featureB(featureB_in), cornerness(cornerness_in),
      cornerScale(cornerScale_in) {}

Corner::Corner(float x_in, float y_in, int point_type_in)
    : point_type(point_type_in), x(x_in), y(y_in) {}

int Corner::isOK(int lo, int xmax, int ymax) {
  // Truncation toward zero, as the callers' window bounds expect.
  int X = (int)x, Y = (int)y;
  // Truncation toward zero means x = -0.5 gives X = 0, so a centre just left of the image still
  // passes with lo = 0.
  ok = (lo <= X && X <= xmax && lo <= Y && Y <= ymax) ? 1 : 0;
  return ok;
}

CornerDescriptor::~CornerDescriptor() {
  // delete[] on a null pointer does nothing, so a record that never got a vector or label is
  // destroyed without checks.
  delete[] vec;
  delete[] clusterName;
  for (float *block : ownedBlocks) delete[] block;
  ownedBlocks.clear();
  // The records of groupedFeatures belong to deleteCorners, not to us.
}

void CornerDescriptor::initd() {
  delete[] vec;  // null on a fresh record; an owned array otherwise
  vec = nullptr;
  size = 0;
  origScale = 0;
  jetOrder = 4;
}

void CornerDescriptor::allocVec(int n) {
  // With n <= 0 the old array and size stay as they were.
  if (n <= 0) return;
  delete[] vec;
  size = n;
  vec = new float[n]();
}

void CornerDescriptor::copy(const CornerDescriptor *src) {
  // Without this guard, allocVec would release the source's own array before the loop reads it.
  if (src == this) return;
  point_type = src->point_type;
  x = src->x;
  y = src->y;
  featureA = src->featureA;
  featureB = src->featureB;
  mi11 = src->mi11;
  mi12 = src->mi12;
  mi21 = src->mi21;
  mi22 = src->mi22;
  cornerness = src->cornerness;
  cornerScale = src->cornerScale;
  doubleScale = src->doubleScale;
  levelFactor = src->levelFactor;
  angle = src->angle;
  ok = src->ok;
  extremum_type = src->extremum_type;
  origScale = src->origScale;
  databaseId = src->databaseId;
  jetOrder = src->jetOrder;
  memberCount = src->memberCount;
  radius = src->radius;
  // Without a source descriptor our own array stays, filled with zeros.
  allocVec(src->size);
  // When src->size > 0, size now equals src->size and every value is copied. For example, a size-3
  // source over a size-5 record leaves 3 copied values in a fresh array.
  for (int i = 0; i < size; i++) vec[i] = (i < src->size && src->vec) ? src->vec[i] : 0.0f;
}

void CornerDescriptor::changeBase(const Matrix *B) {
  if (size <= 0 || !vec) return;
  if (!B || B->nrows != size || B->ncols != size) {
    reportErr() << "changeBase: the matrix must be " << size << " x " << size
              << " for a descriptor of " << size << " values" << std::endl;
    return;
  }
  // Each output value reads every input value, so results are buffered; writing vec in place would
  // feed new values into later rows.
  std::vector<float> result(size);
  for (int i = 0; i < size; i++) {
    float sum = 0;
    // Matrix indexes from 1, hence i + 1 and j + 1.
    for (int j = 0; j < size; j++) sum += (float)((*B)(i + 1, j + 1) * vec[j]);
    result[i] = sum;
  }
  for (int i = 0; i < size; i++) vec[i] = result[i];
}

void CornerDescriptor::changeBase(const float *w) {
  if (!w || !vec) return;
  for (int i = 0; i < size; i++) vec[i] *= w[i];
}

void CornerDescriptor::changeBase(int n, const float *B) {
  if (n <= 0 || !B || !vec) return;
  if (n > size) {
    reportErr() << "changeBase: a basis of " << n << " values does not fit a descriptor of " << size
              << " values" << std::endl;
    return;
  }
  // Only the first n values change. With size 5 and n 2, values 3 to 5 keep their old contents.
  std::vector<float> result(n);
  for (int i = 0; i < n; i++) {
    long double sum = 0;
    for (int j = 0; j < n; j++) sum += (long double)B[i * n + j] * vec[j];
    result[i] = (float)sum;
  }
  for (int i = 0; i < n; i++) vec[i] = result[i];
}

void CornerDescriptor::pca(int n, const float *mean, const float *basis) {
  if (n <= 0 || !mean || !basis || !vec || size <= 0) {
    reportErr() << "pca: needs a descriptor, a mean, a basis and a positive number of components"
              << std::endl;
    return;
  }
  // mean must hold size values and basis n * size; vec stays centred only until it is replaced
  // below.
  for (int i = 0; i < size; i++) vec[i] -= mean[i];
  // The projections are buffered because allocVec(n) replaces vec with zeros before they are
  // stored.
  std::vector<float> components(n);
  for (int j = 0; j < n; j++) {
    float sum = 0;
    for (int k = 0; k < size; k++) sum += basis[j * size + k] * vec[k];
    components[j] = sum;
  }
  // After this, size is n, so a later pca or changeBase sees the reduced length.
  allocVec(n);
  for (int j = 0; j < n; j++) vec[j] = components[j];
}

void CornerDescriptor::packDatabaseBlock(float *block) const {
  block[0] = (float)databaseId;
  block[1] = x;
  block[2] = y;
  block[3] = cornerness;
  block[4] = cornerScale;
  block[5] = angle;
  block[6] = mi11;
  block[7] = mi12;
  block[8] = mi21;
  block[9] = mi22;
  // The caller's block must hold at least 10 + size floats.
  for (int i = 0; i < size; i++) block[10 + i] = vec ? vec[i] : 0.0f;
}

void CornerDescriptor::unpackDatabaseBlock(const float *block) {
  // A word that does not fit the id gives 0 rather than an undefined value.
  float id = block[0];
  // The bound keeps the conversion within the range of a 64-bit unsigned long. Negative, NaN or
  // larger words fail the test and give 0.
  databaseId = (id >= 0 && id < 1.8e19f) ? (unsigned long)id : 0;
  x = block[1];
  y = block[2];
  cornerness = block[3];
  cornerScale = block[4];
  // origScale mirrors the stored scale, as a full-record read does.
  origScale = block[4];
  angle = block[5];
  mi11 = block[6];
  mi12 = block[7];
  mi21 = block[8];
  mi22 = block[9];
  for (int i = 0; i < size && vec; i++) vec[i] = block[10 + i];
}

void CornerDescriptor::write_database(std::ostream &, unsigned long id) {
  databaseId = id;
  std::vector<float> block(size + 10);
  packDatabaseBlock(block.data());
}

void CornerDescriptor::read_database(std::istream &) {
  std::vector<float> block(size + 10);
  packDatabaseBlock(block.data());
  unpackDatabaseBlock(block.data());
}

void CornerDescriptor::write_database2() {
  std::vector<float> block(size + 10);
  packDatabaseBlock(block.data());
  block[0] = 0.0f;
}

void CornerDescriptor::read_database2() {
  unsigned long keptId = databaseId;  // this layout carries no id
  std::vector<float> block(size + 10);
  packDatabaseBlock(block.data());
  unpackDatabaseBlock(block.data());
  databaseId = keptId;
}

void changeBase(FeatureList &list, const Matrix *B) {
  for (CornerDescriptor *r : list)
    if (r) r->changeBase(B);
}

Matrix shapeMatrix(const CornerDescriptor *r) {
  Matrix M(2, 2);
  M(1, 1) = r->mi11;
  M(1, 2) = r->mi12;
  M(2, 1) = r->mi21;
  M(2, 2) = r->mi22;
  return M;
}

void deleteCorners(FeatureList &list) {
  for (CornerDescriptor *r : list) {
    if (!r) continue;
    // Groups are freed first because the destructor leaves groupedFeatures alone. Recursion
    // handles clusters of clusters to any depth.
    if (!r->groupedFeatures.empty()) deleteCorners(r->groupedFeatures);
    delete r;
  }
  // Cleared so that no dangling pointers stay in the caller's list.
  list.clear();
}
