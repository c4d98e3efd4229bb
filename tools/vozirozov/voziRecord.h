#ifndef VOZIROZOV_VOZIRECORD_H
#define VOZIROZOV_VOZIRECORD_H

// vozirozov's feature record: the shared CornerDescriptor with the fields
// its detectors and files add (grouping counts, spare values carried by the
// binary form, the shape's axis values and angle, pyramid levels, the type
// of the detector search). Every descriptor family, loader and drawing
// function that takes a CornerDescriptor takes this record too.

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "features/corner.h"
#include "features/featureFiles.h"

class VoziRecord;
// A feature list of vozirozov records; the records belong to the list.
typedef std::vector<VoziRecord *> VoziList;

class VoziRecord : public CornerDescriptor {
 public:
  char *label = nullptr;   // 512-char text from new[], made by setLabel, owned
  int nbf = 1;             // number of features the record stands for
  int spareInt = 0;        // carried by the binary form only
  float spareA = 0;        // spareA..spareC: carried by copy2 and the binary form
  float spareB = 0;
  float spareC = 0;
  float eigenValue = 1.0f;  // an axis value of the second-moment matrix
  float eigenRatio = 0;     // axis ratio of the second-moment matrix (<= 1)
  float spareD = 0;         // spareD, spareE: carried by copy2 only
  float spareE = 0;
  float shapeAngle = 0;     // angle of the shape's principal axis
  int levelIndex = 0;       // level of the Laplacian extremum across scales
  int pyramidIndex = 0;     // level where the spatial peak was found
  int extraType = 0;        // type of the detector search that made the record
  std::vector<float> extraValues;

  VoziRecord();
  VoziRecord(float x_in, float y_in, float cornerScale_in, float cornerness_in);
  ~VoziRecord() override;

  // Every field to its default; origScale, levelIndex and pyramidIndex
  // keep their values. A held vector is released.
  void initd2();
  // Copies the geometry, the detector values and the spare values, then the
  // descriptor (a source without values leaves ours as it is); the counts,
  // levels, origScale, label and lists are not copied.
  void copy2(const VoziRecord *other);
  // Copies at most 511 characters of text into the label.
  void setLabel(const char *text);
  // "x .. y .. s .. nbf .. var .." and, with values, " vec " and the first,
  // second and last value (one value: just that one).
  void print() const;

  // Format 2: x y cornerness scale angle point_type extraType laplacian
  // extremum_type mi11 mi12 mi21 mi22 d1 .. dn, a blank after every value.
  // read3 returns false for a short line or a value that is not finite;
  // origScale becomes the scale read.
  bool read3(std::istream &in, int n);
  bool write3(std::ostream &out) const;

  // Single-record binary form (19 header words, then the size values; see
  // binaryFeatures.h), assembled in the caller's buffer of bufferWords
  // words. writeBinary returns the number of words written, -1 when the
  // buffer is too short or the stream fails. readBinary reads a record of D
  // values; false for a short buffer, a short read or an integer field out
  // of range, leaving the record unchanged.
  int writeBinary(std::ostream &out, float *buffer, std::size_t bufferWords) const;
  bool readBinary(std::istream &in, int D, float *buffer, std::size_t bufferWords);
};

// Index and distance of the list entry nearest to r over its first n values
// (squared Euclidean distance plus both records' var); ties keep the earlier
// entry, entries with fewer than n values are passed over. Index -1 and
// distance 4e9 when nothing qualifies. Returns the number of list entries.
int findNearestFeature(const VoziRecord *r, const VoziList &list, int n, int &index,
                       float &distance);

// Deletes every record of the list after the groups it stands for
// (recursively), then empties the list. Null entries are skipped.
void deleteCorners2(VoziList &list);

// Text feature files of vozirozov records: format 1 (format1 != 0) the
// shared ellipse records, format 2 read3 / write3; the scale is stored as held.
FeatureFileReading loadCorners2(const char *name, VoziList &list, int format1);
bool writeCorners2(const VoziList &list, const char *name, int format1);

#endif
