#ifndef FEATURES_RECORDFORMATS_H
#define FEATURES_RECORDFORMATS_H

// Full-record (format 2) reading and writing of CornerDescriptor with the
// scale multiplied by scaleFactor when read and divided by scaleDivisor when
// written: 3 for the region detector family, 1 for featcraft's.

#include <iosfwd>

class CornerDescriptor;

bool readFullRecord(CornerDescriptor &r, std::istream &in, int n, float scaleFactor);
bool writeFullRecord(const CornerDescriptor &r, std::ostream &out, double scaleDivisor);

#endif
