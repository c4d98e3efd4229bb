#ifndef IMAGECONTENT_OUTPUTFILES_H
#define IMAGECONTENT_OUTPUTFILES_H

// Output files of every program. An output is either complete under its name or
// not there at all, and it never replaces one of the run's inputs:
//   refuseLongName               a name longer than 511 characters
//   sameFile / overwrittenInput  an output that is an input under another spelling
//   canWriteOutput               an output that cannot be written, found before the work
//   writeOutput                  the write itself, through a temporary file

#include <functional>
#include <initializer_list>
#include <string>

// True, after printing "file name longer than 511 characters: " and the
// name's start, when the name is longer than a tool keeps. Such a name is
// refused, never cut to another file's name.
bool refuseLongName(const std::string &name);

// True when the two names lead to the same file: the same device and inode
// when both exist, else the same path once the directories are resolved
// ("a", "./a", "dir/../a" and an absolute path are the same file).
bool sameFile(const std::string &a, const std::string &b);

// The first of `inputs` that writing `output` would replace, or "" when
// none; empty names stand for no file.
std::string overwrittenInput(const std::string &output, std::initializer_list<std::string> inputs);

// True when the output can be written: an existing file or device that is
// writable, or a new name in a writable directory. Nothing is created or
// truncated, so an output that was there stays as it was until the new one
// is complete.
bool canWriteOutput(const std::string &name);

// Writes an output through write(path), which writes the whole file at
// path and returns false when it could not. A regular file is written under
// a temporary name beside it and renamed to its name only when the writer
// succeeded; otherwise the temporary file is removed and a file that was
// there before is left unchanged. A device (/dev/null) or pipe is written in
// place. The writer's messages name the output, not the temporary file.
// Prints "error writing <name>" on failure (unless the writer said so) and
// returns false.
bool writeOutput(const std::string &name, const std::function<bool(const char *path)> &write);

#endif
