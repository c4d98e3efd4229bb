#ifndef IMAGECONTENT_HEAPREUSE_H
#define IMAGECONTENT_HEAPREUSE_H

// Keeps freed memory in the process for reuse instead of handing it back to
// the system. The detectors make and drop many image-sized blocks in turn;
// handed back and asked for again, every page of each new block is a fresh
// page fault, most of a detector run's system time. Called once at the start
// of a tool (runToolMain); the peak memory stays what the run needs at once.
// The threads share two heaps (a run of one image at a time may give each
// its own: heapPerThread), and blocks are plain heap blocks: every heap
// keeps the high mark of what its threads held, and huge pages (tried for
// fewer page faults) were resident whole; eight threads on a series of
// small images peaked at three times the memory for no less time
// (docs/performance.md, "Series memory" and "Single images: a heap a
// thread").
void keepFreedMemory();

// A heap for every worker thread and one more, for a run of one image at a
// time: without an address-space limit, before any worker thread starts.
// Series keep the two shared heaps: a heap a thread keeps each thread's own
// high mark, and images run side by side would add them up.
void heapPerThread();

// Hands the freed memory kept so far back to the system now: for a run that
// is about to need much more memory than it holds in use, whose peak would
// otherwise come on top of what it kept. Does nothing while a
// SharedHeapsInUse exists.
void releaseFreedMemory();

// While one exists, the threads run several images side by side and what
// one image's work frees, the others take up again at once: freed memory
// stays in the process. Given back, each trim would walk and lock every
// thread's heap, and every page of it would come back as a fresh page fault
// (with eight threads on a series of small images that cost more CPU than
// the images' own work gained). The last one to end gives the freed memory
// back once.
class SharedHeapsInUse {
 public:
  SharedHeapsInUse();
  ~SharedHeapsInUse();
  SharedHeapsInUse(const SharedHeapsInUse &) = delete;
  SharedHeapsInUse &operator=(const SharedHeapsInUse &) = delete;
};

#endif
