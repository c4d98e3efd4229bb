#ifndef IMAGECONTENT_HEAPREUSE_H
#define IMAGECONTENT_HEAPREUSE_H

// Keeps freed memory in the process for reuse instead of handing it back to
// the system. The detectors make and drop many image-sized blocks in turn;
// handed back and asked for again, every page of each new block is a fresh
// page fault, most of a detector run's system time. Called once at the start
// of a tool (runToolMain); the peak memory stays what the run needs at once.
void keepFreedMemory();

// Hands the freed memory kept so far back to the system now: for a run that
// is about to need much more memory than it holds in use, whose peak would
// otherwise come on top of what it kept.
void releaseFreedMemory();

#endif
