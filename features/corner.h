#ifndef FEATURES_CORNER_H
#define FEATURES_CORNER_H

#include <iosfwd>
#include <vector>

class Matrix;
class ImageContent;

// Interest region: a centre with a response, a characteristic scale, an
// orientation and a 2x2 affine shape matrix, plus the bookkeeping the
// detectors leave in it. The region is the ellipse of the points
// centre + s * Mi * u for unit vectors u, with the radius s derived from
// cornerScale. Every tool of the toolkit uses this one record type; no record
// is ever written as raw memory, so the field order carries no meaning.
class Corner {
 public:
  int point_type = 0;   // detector kind: 1 Harris, 2 Hessian, 3 DoG, 0 other
  float x = 0;          // column of the centre, (0,0) is the top left pixel
  float y = 0;          // row of the centre
  float featureA = 0.1f;  // larger / smaller eigenvalue of the adapted shape
  float featureB = 0;
  float laplacian = 0;  // scale-normalised Laplacian at the region
  float mi11 = 1, mi12 = 0, mi21 = 0, mi22 = 1;  // shape matrix, row by row
  float cornerness = 0;   // detector response
  float cornerScale = 0;  // characteristic scale in image pixels
  float doubleScale = 0;  // twice the scale factor chosen by the Laplacian
  float levelFactor = 0;  // level coordinates times this give image ones
  int lapLevel = 0;       // scale level of the Laplacian peak
  int pyrLevel = 0;       // pyramid level where the point was found
  float angle = 1000;     // dominant orientation in radians; 1000: none yet
  int ok = 0;             // result of the last isOK test
  int extremum_type = 0;  // +1 maximum, -1 minimum, 0 not determined

  Corner() = default;
  // Copies type, position, response, scale and angle; the shape and the
  // rest keep their defaults.
  explicit Corner(const Corner *other);
  Corner(float x_in, float y_in);
  Corner(float x_in, float y_in, float cornerness_in);
  Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in);
  Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in, float angle_in);
  // Note: an int fifth argument selects this form, a float one the form above.
  Corner(float x_in, float y_in, float cornerScale_in, float angle_in, int extremum_type_in);
  Corner(float x_in, float y_in, float cornerness_in, float cornerScale_in, float featureA_in,
         float featureB_in);
  Corner(float x_in, float y_in, int point_type_in);

  float getX() const { return x; }
  float getY() const { return y; }
  float getMi11() const { return mi11; }
  float getMi12() const { return mi12; }
  float getMi21() const { return mi21; }
  float getMi22() const { return mi22; }
  float getCornerScale() const { return cornerScale; }
  void setAngle(float a) { angle = a; }
  void setCornerScale(float s) { cornerScale = s; }

  // 1 when the centre, truncated toward zero, lies in lo..xmax x lo..ymax;
  // the result is also kept in ok.
  int isOK(int lo, int xmax, int ymax);

  // Orientation and affine patch normalisation (features/orientation.cpp,
  // features/affineNormalize.cpp).
  // 36-bin histogram orientation of a normalised patch's gradient images.
  void computeHistAngle(ImageContent *magnitude, ImageContent *orientation);
  // Normalises a 41 x 41 patch of the image and takes its histogram orientation.
  void computeHistAngle(ImageContent *image);
  // Warps the region into the patch (computing the angle when it is missing).
  void normalizeAffine(ImageContent *image, ImageContent *patch);
  // Gaussian-weighted 72-bin vote of an orientation-bin image.
  void computeAngleOrivote(ImageContent *magnitude, ImageContent *orientationBins);
  // Angle read from the orientation-bin image at the centre pixel.
  void computeAngleSimple(ImageContent *magnitude, ImageContent *orientationBins);
  // Plain mean of the angle image around the centre.
  void computeAngleMean(ImageContent *magnitude, ImageContent *angles);
  // Angle of the point gradient at the region's scale.
  void computeAngleAtan2(ImageContent *image);
  // Centre angle corrected by the weighted mean wrapped difference.
  void computeAngle(ImageContent *angles);
};

class CornerDescriptor;
// The unit every detector fills and every feature-file writer reads. The
// records belong to the list that holds their pointers.
typedef std::vector<CornerDescriptor *> FeatureList;

// A region with its descriptor vector and the fields the clustering filter
// needs to let one record stand for a group of features.
class CornerDescriptor : public Corner {
 public:
  using Corner::Corner;

  float *vec = nullptr;        // size descriptor values from new[], owned
  int size = 0;
  float origScale = 0;         // the scale as read from a full-record file
  unsigned long databaseId = 0;
  int jetOrder = 4;            // highest order of the local jet descriptors
  char *clusterName = nullptr;  // 512-char label from new[], owned
  int memberCount = 0;         // detected features a cluster record stands for
  int clusterLevel = 0;        // clustering level; 0 for a detected feature
  float weight = 1.0f;
  float var = 0;
  float radius = 0;            // mean squared distance of members to the mean
  FeatureList groupedFeatures;  // owned, but released only by deleteCorners
  std::vector<float *> ownedBlocks;  // arrays from new[], released with the record

  CornerDescriptor() = default;
  // Virtual: tools extend the record and lists delete through this type.
  virtual ~CornerDescriptor();
  CornerDescriptor(const CornerDescriptor &) = delete;
  CornerDescriptor &operator=(const CornerDescriptor &) = delete;

  // Resets the descriptor part: no vector (an old one is released), size 0,
  // origScale 0, jetOrder 4.
  void initd();
  // n > 0: replaces the vector by n zeros; n <= 0: nothing changes.
  void allocVec(int n);
  // Copies every field of both record layouts except the laplacian, the
  // scale and pyramid levels, the cluster label and level, the weight, the
  // variance and the two vectors; then the descriptor values (see the .cpp).
  void copy(const CornerDescriptor *src);

  // Descriptor v becomes B v for a size x size matrix B (float sums);
  // a matrix of another shape leaves the record unchanged with a message.
  void changeBase(const Matrix *B);
  // Value i is multiplied by w[i].
  void changeBase(const float *w);
  // The first n values become B v for a row-major n x n array B (extended
  // precision sums); n > size leaves the record unchanged with a message.
  void changeBase(int n, const float *B);
  // Centres the values on mean, then keeps their projections onto the n
  // row-major basis rows of size values each.
  void pca(int n, const float *mean, const float *basis);

  // Packed block: size + 10 floats: id, x, y, cornerness, cornerScale,
  // angle, mi11, mi12, mi21, mi22, then the descriptor values.
  void packDatabaseBlock(float *block) const;
  void unpackDatabaseBlock(const float *block);
  // These build or unpack the packed block without touching the stream:
  // write_database stores the id and packs the record; read_database
  // unpacks the record's own block (origScale becomes cornerScale).
  void write_database(std::ostream &out, unsigned long id);
  void read_database(std::istream &in);
  // The same without an id (word 0 is 0).
  void write_database2();
  void read_database2();

  // Feature-file records of the region detector family: the scale is
  // stored divided by 3. Readers return true when a whole, valid record was
  // read; n is the number of descriptor values (none when n <= 0).
  bool read(std::istream &in, int n);        // full record (format 2)
  bool readCommon(std::istream &in, int n);  // ellipse record (format 1)
  bool readQuill(std::istream &in, int n);   // y x scale angle d1..dn
  // Writers return false, writing nothing, when the record holds a value
  // that is not finite or its ellipse cannot be formed.
  bool write(std::ostream &out) const;
  bool writeCommon(std::ostream &out) const;

  // The same for featcraft and the later tools: the scale is stored as held.
  bool read2(std::istream &in, int n);
  bool readCommon2(std::istream &in, int n);
  bool write2(std::ostream &out) const;
  bool writeCommon2(std::ostream &out) const;
};

// Applies the matrix change of basis to every record of the list.
void changeBase(FeatureList &list, const Matrix *B);

// The region's shape [mi11 mi12; mi21 mi22] as a 2 x 2 matrix.
Matrix shapeMatrix(const CornerDescriptor *r);

// Deletes every record of the list, first the groups they stand for
// (recursively), then clears the list. Null entries are skipped.
void deleteCorners(FeatureList &list);

#endif
