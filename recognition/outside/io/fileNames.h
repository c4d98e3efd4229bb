#ifndef RECOGNITION_OUTSIDE_IO_FILENAMES_H
#define RECOGNITION_OUTSIDE_IO_FILENAMES_H

// File names are bytes: what the command line, an annotation list or the
// file system gives is passed on unchanged, whatever the locale. Every name
// that passes between a QString and the byte strings of the readers and the
// operating system goes through these two, which use the local 8-bit
// encoding (QFile::encodeName / decodeName). Bytes that encoding cannot
// decode (a name that is not UTF-8 under a UTF-8 locale) are kept in the
// QString each as a lone low surrogate U+DC80..U+DCFF and given back as the
// same byte, so that every name comes back as it was given.
//
// Names are printed as their bytes (localName), as the user typed them.

#include <QString>
#include <string>

// The name's bytes.
std::string localName(const QString &name);

// The name as a QString; localName(qtName(b)) == b for any bytes b.
QString qtName(const std::string &bytes);

// Something of that name is there (of any kind).
bool nameExists(const std::string &name);

// A directory of that name is there.
bool isDirectory(const std::string &name);

// The file is there and is a regular file (not a directory, FIFO, device
// or socket, which a reader would block on or find no content in).
bool isRegularFile(const std::string &name);

// Opens a regular file for reading without ever blocking on a FIFO or a
// device: -1 when it cannot be opened or is no regular file. The caller
// closes the descriptor.
int openRegularFile(const std::string &name);

#endif
