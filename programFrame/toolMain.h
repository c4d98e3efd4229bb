#ifndef IMAGECONTENT_TOOLMAIN_H
#define IMAGECONTENT_TOOLMAIN_H

// The frame of every tool's main: runs the tool's body and turns running
// out of memory (and any other escaped exception) into a message and exit
// status 255 instead of an abort, and a file-size limit into a write error;
// SIGINT and SIGTERM remove the temporary files of unfinished outputs. Freed heap memory stays in the process
// for reuse (heapReuse.h). Outputs are written through writeOutput
// (outputFiles.h), so nothing half-written is left behind.
//
//   int main(int argc, char **argv) { return runToolMain(zerudivMain, argc, argv); }

int runToolMain(int (*body)(int argc, char **argv), int argc, char **argv);

// Makes a file-size limit (ulimit -f) a write error instead of a signal that
// kills the process: SIGXFSZ is ignored, so the write that crosses the limit
// fails, writeOutput reports it and removes its temporary file. runToolMain
// calls it first; a program with a main of its own calls it at start.
void ignoreFileSizeSignal();

#endif
