#ifndef IMAGECONTENT_FILENAMES_H
#define IMAGECONTENT_FILENAMES_H

// File names on the tools' command lines and the checks made before an
// output is written:
//   keptName        the name as a tool holds it (whole; see refuseLongName)
//   wouldOverwrite  an output that is one of the run's inputs (or another output)
//                   under any spelling
//   canCreate       an output name that cannot be written, found before the work
//   hasContent      an output the writer failed to fill
//   canOpenForReading  an input that is missing, unreadable or a directory
// The checks compare and open names only through these functions, so that a
// stricter notion of "the same file" or of an acceptable name changes here
// and not in the tools.

#include <cstddef>
#include <initializer_list>
#include <string>

// Longest file name a tool accepts, like the 512-byte name buffers of the
// file formats' first programs. Longer names are refused (refuseLongName in
// outputFiles.h), never cut: a cut name can be another file.
const std::size_t kMaxNameLength = 511;

// The name as the tool holds it: whole.
std::string keptName(const std::string &name);

// True when writing `output` would replace one of `others`: the same file
// under any spelling (sameFile in outputFiles.h); empty names in `others`
// stand for no file and never match.
bool wouldOverwrite(const std::string &output, std::initializer_list<std::string> others);

// True when the file opens for reading and is not a directory (a directory
// opens like a file but holds no records).
bool canOpenForReading(const std::string &name);

#endif
