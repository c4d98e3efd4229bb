#ifndef TOOLS_COMMON_FILENAMES_H
#define TOOLS_COMMON_FILENAMES_H

// File names on the tools' command lines and the checks made before an
// output is written:
//   keptName        the name as a tool holds it (at most kMaxNameLength characters)
//   wouldOverwrite  an output that names one of the run's inputs (or another output)
//   canCreate       an output name that cannot be written, found before the work
//   hasContent      an output the writer failed to fill
//   canOpenForReading  an input that is missing, unreadable or a directory
// The checks compare and open names only through these functions, so that a
// stricter notion of "the same file" or of an acceptable name changes here
// and not in the tools.

#include <cstddef>
#include <initializer_list>
#include <string>

// Longest file name a tool keeps, like the 512-byte name buffers of the file
// formats' first programs.
const std::size_t kMaxNameLength = 511;

// The name cut to kMaxNameLength characters.
std::string keptName(const std::string &name);

// True when writing `output` would replace one of `others`; empty names in
// `others` stand for no file and never match.
bool wouldOverwrite(const std::string &output, std::initializer_list<std::string> others);

// Creates the file, or truncates an existing one, so that a name that cannot
// be written is reported before any work is done for it. False when the file
// cannot be opened for writing.
bool canCreate(const std::string &name);

// True when the file exists and is not empty.
bool hasContent(const std::string &name);

// True when the file opens for reading and is not a directory (a directory
// opens like a file but holds no records).
bool canOpenForReading(const std::string &name);

#endif
