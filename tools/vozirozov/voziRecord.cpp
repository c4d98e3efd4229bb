/*
 * Gives VoziRecord its reset, copy, label, print and format-2 text members, plus list helpers.
 * initd2 frees the held buffers and resets the fields, and both constructors start from it. read3
 * and write3 check that values are finite and are bound, with the value letters, to the shared
 * file routines by loadCorners2 and writeCorners2. findNearestFeature searches the list linearly,
 * and deleteCorners2 frees each record after its groups.
 */
#include "voziRecord.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "ImageContent/report.h"
#include "features/featureFiles.h"
#include "stats/stats.h"

namespace {
// setLabel keeps the last byte for the terminator, so a label holds at most 511 characters.
const int kLabelSize = 512;
// The thirteen values of a format-2 line before the descriptor: 'i' marks
// point_type, extraType and extremum_type.
const char kVoziRecordValues[] = "fffffiififfff";
}

VoziRecord::VoziRecord() { initd2(); }

VoziRecord::VoziRecord(float x_in, float y_in, float cornerScale_in, float cornerness_in) {
  initd2();
  x = x_in;
  y = y_in;
  cornerScale = cornerScale_in;
  cornerness = cornerness_in;
}

// Only the label is released here.
VoziRecord::~VoziRecord() { delete[] label; }

// vec and label are deleted and set to null before the reset, so a reset record holds no buffers,
// and size 0 agrees with the null vector.
void VoziRecord::initd2() {
  delete[] vec;
  vec = nullptr;
  delete[] label;
  label = nullptr;
  nbf = 1;
  size = 0;
  spareInt = 0;
  point_type = 0;
  spareA = 0;
  var = 0;
  spareB = 0;
  spareC = 0;
  x = 0;
  y = 0;
  eigenValue = 1.0f;
  eigenRatio = 0;
  laplacian = 0;
  mi11 = 1;
  mi12 = 0;
  mi21 = 0;
  mi22 = 1;
  cornerScale = 1.0f;
  spareD = 0;
  spareE = 0;
  cornerness = 1.0f;
  angle = 1000;
  shapeAngle = 0;
  extremum_type = 0;
  extraType = 0;
}

void VoziRecord::copy2(const VoziRecord *other) {
  // A null source or the record itself leaves everything unchanged.
  if (!other || other == this) return;
  x = other->x;
  y = other->y;
  extraType = other->extraType;
  cornerness = other->cornerness;
  angle = other->angle;
  shapeAngle = other->shapeAngle;
  cornerScale = other->cornerScale;
  spareD = other->spareD;
  spareE = other->spareE;
  extremum_type = other->extremum_type;
  eigenValue = other->eigenValue;
  eigenRatio = other->eigenRatio;
  mi11 = other->mi11;
  mi12 = other->mi12;
  mi21 = other->mi21;
  mi22 = other->mi22;
  var = other->var;
  point_type = other->point_type;
  spareA = other->spareA;
  spareB = other->spareB;
  laplacian = other->laplacian;
  spareC = other->spareC;
  if (other->size < 1 || !other->vec) return;  // allocVec would keep ours as well
  allocVec(other->size);
  // memcpy uses this record's size as left by allocVec, so it relies on that matching other->size.
  std::memcpy(vec, other->vec, sizeof(float) * (size_t)size);
}

void VoziRecord::setLabel(const char *text) {
  if (!label) label = new char[kLabelSize]();
  // A null text gives an empty label. strncpy does not terminate a text of 511 or more characters,
  // hence the explicit terminator on the next line.
  std::strncpy(label, text ? text : "", kLabelSize - 1);
  label[kLabelSize - 1] = '\0';
}

void VoziRecord::print() const {
  std::ostream &out = reportOut();
  out << "x " << x << " y " << y << " s " << cornerScale << " nbf " << nbf << " var " << var;
  // The size checks keep vec[1] and vec[size - 1] in range. With size 2, the second and last
  // values are the same one, printed twice.
  if (vec && size >= 2)
    out << " vec " << vec[0] << " " << vec[1] << " " << vec[size - 1];
  else if (vec && size == 1)
    out << " vec " << vec[0];
  out << std::endl;
}

bool VoziRecord::read3(std::istream &in, int n) {
  float scale;
  if (!(in >> x >> y >> cornerness >> scale >> angle >> point_type >> extraType >> laplacian >>
        extremum_type >> mi11 >> mi12 >> mi21 >> mi22))
    return false;
  // The scale read sets both cornerScale and origScale.
  cornerScale = scale;
  origScale = scale;
  float header[] = {x, y, cornerness, cornerScale, angle, laplacian, mi11, mi12, mi21, mi22};
  // Any NaN or infinity among the ten float fields rejects the line before descriptor values are
  // read. The integer fields are checked only by the stream extraction.
  if (!allFinite(header, 10)) return false;
  return readDescriptorValues(*this, in, n);
}

bool VoziRecord::write3(std::ostream &out) const {
  float header[] = {x, y, cornerness, cornerScale, angle, laplacian, mi11, mi12, mi21, mi22};
  // A non-finite header or descriptor value returns false before anything reaches the stream.
  if (!allFinite(header, 10) || !allFinite(vec, vec ? size : 0)) return false;
  out << x << ' ' << y << ' ' << cornerness << ' ' << cornerScale << ' ' << angle << ' '
      << point_type << ' ' << extraType << ' ' << laplacian << ' ' << extremum_type << ' ' << mi11
      << ' ' << mi12 << ' ' << mi21 << ' ' << mi22 << ' ';
  writeDescriptorValues(out, vec, vec ? size : 0, true);
  out << '\n';
  return true;
}

int findNearestFeature(const VoziRecord *r, const VoziList &list, int n, int &index,
                       float &distance) {
  distance = 4e9f;
  index = -1;
  if (!r) return (int)list.size();
  for (size_t i = 0; i < list.size(); i++) {
    const VoziRecord *other = list[i];
    if (!other) continue;
    // With n <= 0 the distance is just the sum of the var values, so every non-null entry
    // qualifies.
    if (n > 0 && (!r->vec || !other->vec || r->size < n || other->size < n)) continue;
    float d =
        (n > 0 ? distEuc(const_cast<float *>(r->vec), const_cast<float *>(other->vec), n) : 0.0f) +
        r->var + other->var;
    // The strict comparison keeps the earlier entry on ties. A NaN distance, or one of 4e9 or
    // more, never replaces the start value.
    if (distance > d) {
      distance = d;
      index = (int)i;
    }
  }
  // The return value is the list size, whether or not a match was found.
  return (int)list.size();
}

void deleteCorners2(VoziList &list) {
  for (VoziRecord *r : list) {
    if (!r) continue;
    // The grouped records are freed through the shared deleteCorners before their owner is
    // deleted.
    if (!r->groupedFeatures.empty()) deleteCorners(r->groupedFeatures);
    delete r;
  }
  list.clear();
}

FeatureFileReading loadCorners2(const char *name, VoziList &list, int format1) {
  return loadCorners2(name, list, format1, &VoziRecord::read3, kVoziRecordValues);
}

bool writeCorners2(const VoziList &list, const char *name, int format1) {
  return writeCorners2(list, name, format1, &VoziRecord::write3);
}
