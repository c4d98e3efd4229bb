#ifndef IMAGECONTENT_OUTPUTFILES_H
#define IMAGECONTENT_OUTPUTFILES_H

// Output files of every program. An output is either complete under its name or
// not there at all, and it never replaces one of the run's inputs:
//   refuseLongName               a name longer than 511 characters
//   outputPlace                  where an output name leads: the file replaced
//                                (symbolic links followed) or written in place
//   sameFile / overwrittenInput  an output that is an input under another spelling
//   canWriteOutput               an output that cannot be written, found before the work
//   refuseDrawingBesideDevice    a drawing named after /dev/null or another device
//   writeOutput                  the write itself, through a temporary file
//   OutputSet                    several outputs of one run, kept all or none
//   FileSet                      many names checked against many inputs, one lookup each
//   removeStaleTemporaries       temporaries left by a process that was killed

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// True, after printing "file name longer than 511 characters: " and the
// name's start, when the name is longer than a tool keeps. Such a name is
// refused, never cut to another file's name.
bool refuseLongName(const std::string &name);

// Where writing an output puts it. A regular file or a new name is
// replaced whole: a new file is written beside it and renamed onto it. A
// symbolic link is written through: the link stays, and the file at the
// end of its chain is replaced as a regular file is. A device, pipe or
// socket, and a name that leads into /proc (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N: one of the process's own open files, whatever it is) is
// opened and written in place; no entry of /dev or /proc is ever replaced.
// A link to a missing file is not written through (a file would appear
// where no name on the command line put it), nor is a chain of links that
// does not end.
struct OutputPlace {
  enum Kind { kReplaced, kInPlace, kUnreachable } kind = kReplaced;
  // kReplaced: the file replaced (the name itself unless it is a link);
  // kInPlace: the name itself.
  std::string path;
  // kUnreachable: why, as "symbolic link to a missing file TARGET".
  std::string why;
};
OutputPlace outputPlace(const std::string &name);

// True when the two names lead to the same file: the same device and inode
// when both exist, else the same path once the directories are resolved
// ("a", "./a", "dir/../a" and an absolute path are the same file).
bool sameFile(const std::string &a, const std::string &b);

// The first of `inputs` that writing `output` would replace, or "" when
// none; empty names stand for no file.
std::string overwrittenInput(const std::string &output, std::initializer_list<std::string> inputs);

// True when the output can be written: a writable device, or an existing
// file or new name whose directory accepts a new file (the write goes
// through a temporary file beside it; beside a link's target for a link).
// A link that cannot be written through is false after "NAME: symbolic link
// to a missing file TARGET" or "NAME: too many levels of symbolic links". The directory is tried with a probe
// file that is removed at once; the output itself is neither created nor
// truncated, so an output that was there stays as it was until the new one
// is complete.
bool canWriteOutput(const std::string &name);

// A drawing is named after the output file; when the output is written in
// place (/dev/null, /dev/stdout), that name is no file of the user's. True, after "drawing
// NAME refused: the output OUTPUT is not a regular file", in that case.
bool refuseDrawingBesideDevice(const std::string &output, const std::string &drawing);

// Writes an output through write(path), which writes the whole file at
// path and returns false when it could not. A regular file is written under
// a temporary name beside it and renamed to its name only when the writer
// succeeded; otherwise the temporary file is removed and a file that was
// there before is left unchanged. Where the output goes is outputPlace's:
// a link's target is replaced, a device (/dev/null), pipe or stream of the
// process (/dev/stdout) is written in place. The writer's messages name the output, not the temporary file.
// Prints "error writing <name>" on failure (unless the writer said so) and
// returns false.
bool writeOutput(const std::string &name, const std::function<bool(const char *path)> &write);

// The outputs of one run (a feature file and its drawing) as one result:
// each is written as writeOutput does but left under its temporary name,
// and commit() gives them all their names once every one was written. A
// failed write leaves none of them: the temporaries are removed when the
// set ends uncommitted, and files that were there before stay as they were.
// Devices and pipes are written in place at once.
class OutputSet {
public:
  OutputSet() = default;
  OutputSet(const OutputSet &) = delete;
  OutputSet &operator=(const OutputSet &) = delete;
  ~OutputSet();

  // Writes one output under its temporary name; false (reported) when it
  // could not be written.
  bool write(const std::string &name, const std::function<bool(const char *path)> &write);
  // Renames every written output to its name; false, after "error writing
  // NAME", for a rename that failed (the outputs renamed before it stay).
  // SIGINT, SIGTERM and SIGHUP wait until the renames are done.
  bool commit();
  // Where a written, not yet committed output lies now (its temporary
  // file); the name itself for a device or an output not written.
  std::string temporaryOf(const std::string &name) const;
  // Takes over the written, not yet committed outputs of `other`, to be
  // renamed after this set's own (other is left empty).
  void append(OutputSet &other);
  // Removes the written, not yet committed outputs now.
  void discard();
  bool empty() const { return pending_.empty(); }

private:
  struct Pending {
    std::string name, target, temporary;  // target: the file the rename replaces
    int slot; // its place among the temporaries removed on a signal
  };
  std::vector<Pending> pending_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove every temporary file of
// writeOutput, OutputSet and writeOutputs that exists at that moment before
// the program ends by the signal. Signals the caller ignores stay ignored.
// runToolMain calls it first.
void removeTemporariesOnSignal();

// Removes the temporary files that writeOutput, OutputSet and writeOutputs
// of a process that no longer runs left beside `outputs` (beside the file a
// link leads to, where its temporaries are written; a SIGKILL gives
// no time to remove them). Each folder is read once; only temporaries of
// these names are touched, and only those whose process is gone.
void removeStaleTemporaries(const std::vector<std::string> &outputs);
// The same in one folder, for the outputs whose name (file name without
// folder, as much of it as the temporary's name holds: 64 bytes) `ours`
// accepts.
void removeStaleTemporaries(const std::string &folder,
                            const std::function<bool(const std::string &name)> &ours);

// Files looked up by identity: whether a name is one of them under any
// spelling, as sameFile decides, at one lookup a name (each folder is
// resolved once). For checking many outputs against many inputs.
class FileSet {
public:
  // Adds a file (an empty name stands for no file). Existing files are
  // known by device and inode, the others by their resolved names.
  void add(const std::string &name);
  // The first added name that `name` is, "" when none.
  std::string find(const std::string &name) const;

private:
  std::string resolved(const std::string &name) const;
  std::map<std::pair<unsigned long long, unsigned long long>, std::string> byInode_;
  std::map<std::string, std::string> byName_;
  mutable std::map<std::string, std::string> folders_;  // folder -> resolved ("" when missing)
};

// One output of a group written together (writeOutputs).
struct OutputPart {
  std::string name;
  std::function<bool(const char *path)> write;
};

// Writes files that belong together (a detector and its companion files):
// each under a temporary name beside it, and only when every writer
// succeeded are they renamed to their names, in the given order (put the
// file that names the others last). On a failure no file of the group is
// replaced, "error writing <name>" names the part that failed, and false is
// returned. Every part must be replaced (outputPlace): a device or stream
// cannot take part in an all-or-nothing replacement.
bool writeOutputs(const std::vector<OutputPart> &parts);

#endif
