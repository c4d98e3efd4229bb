#ifndef VOZIROZOV_BINARYFEATURES_H
#define VOZIROZOV_BINARYFEATURES_H

// Binary feature files of vozirozov records: 32-bit little-endian words,
// IEEE floats, integer fields stored as floats. A file holds the descriptor
// dimension D and the record count N (int32 each), then N blocks of
// 16 header words and D descriptor words:
//   x y cornerness cornerScale angle point_type spareC extraType laplacian
//   extremum_type mi11 mi12 mi21 mi22 eigenRatio shapeAngle d0 .. d(D-1)
// Descriptors shorter than D are padded with 0, longer ones cut to D.
// The single-record form (VoziRecord::writeBinary / readBinary) is laid out
// differently; see kBinaryRecordHeaderWords.

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "voziRecord.h"

const int kFileRecordHeaderWords = 16;
const int kBinaryRecordHeaderWords = 19;

// Writes the list; records holding a value that is not finite are left out
// with a warning. False (with a message) for an empty list or a file that
// cannot be written completely.
bool saveFeatures(const VoziList &list, const char *name);
// Appends the records of a file to the list. The file must be exactly as
// long as its head says and every integer field a finite value in the int
// range; otherwise a message, false, and the list stays unchanged.
bool loadFeatures(const char *name, VoziList &list);

// Little-endian word encoding shared by both forms.
void putWord(unsigned char *bytes, float value);
void putWord(unsigned char *bytes, int32_t value);
float getFloatWord(const unsigned char *bytes);
int32_t getIntWord(const unsigned char *bytes);

#endif
