#ifndef RECOGNITION_MATWRITER_H
#define RECOGNITION_MATWRITER_H

// Writes MATLAB level-5 MAT-files (version 5, uncompressed, little-endian)
// holding real numeric matrices: the 128-byte header, then one matrix data
// element per variable, always with full 8-byte tags (no small-element form).

#include <cstdio>

class MATWriter {
public:
  // MAT data types.
  enum {
    miINT8 = 1,
    miUINT8 = 2,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miSINGLE = 7,
    miDOUBLE = 9,
    miMATRIX = 14
  };

  // Creates or truncates the file and writes the header: "MATLAB 5.0
  // MAT-file, " + text (cut to 102 characters so that the text field of 124
  // bytes keeps its zero byte), blanks, version 0x0100 and "IM". When the
  // file cannot be created an error naming it is printed and every later
  // write is skipped.
  MATWriter(const char *path, const char *text);
  ~MATWriter();
  MATWriter(const MATWriter &) = delete;
  MATWriter &operator=(const MATWriter &) = delete;

  bool isOpen() const { return m_file != nullptr; }
  // Closes the file; true when it was open and every write reached it
  // (a full disk or a file-size limit gives false).
  bool close();

  // One tag: data type and byte count as 32-bit little-endian integers.
  static void writeTag(FILE *file, int type, int bytes);
  // The array class stored with a variable of that element type; unknown
  // types print a message and give the double class 6.
  static int getMatrixClass(int type);
  // Bytes per element of a data type (4 for types it does not know).
  static int elementSize(int type);

  // One variable: rows x cols values of the element type, column by column
  // (all rows of column 0 first). Negative sizes are refused with a message.
  void writeMatrix(const char *name, int type, int rows, int cols, const void *data);

private:
  FILE *m_file;
};

#endif
