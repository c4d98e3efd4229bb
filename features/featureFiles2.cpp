// featcraft's records and files: the scale is stored as held.

#include "features/featureFiles.h"
#include "features/recordFormats.h"

// Factor 1.0 keeps the stored scale as held, where the region detector family's files hold it
// divided by 3.
bool CornerDescriptor::read2(std::istream &in, int n) { return readFullRecord(*this, in, n, 1.0f); }

bool CornerDescriptor::readCommon2(std::istream &in, int n) {
  return readEllipseRecord(*this, in, n, 1.0f);
}

bool CornerDescriptor::write2(std::ostream &out) const { return writeFullRecord(*this, out, 1.0); }

bool CornerDescriptor::writeCommon2(std::ostream &out) const {
  return writeEllipseRecord(*this, out, 1.0);
}

// Any nonzero format1 reads ellipse records instead; otherwise each line is checked against
// kFullRecordValues before read2 parses it.
FeatureFileReading loadCorners2(const char *name, FeatureList &list, int format1) {
  return loadCorners2(name, list, format1, &CornerDescriptor::read2, kFullRecordValues);
}

// Records that write2 rejects are left out of the file, with a warning.
bool writeCorners2(const FeatureList &list, const char *name, int format1) {
  return writeCorners2(list, name, format1, &CornerDescriptor::write2);
}
