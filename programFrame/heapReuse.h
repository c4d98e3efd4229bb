#ifndef IMAGECONTENT_HEAPREUSE_H
#define IMAGECONTENT_HEAPREUSE_H

// Keeps freed memory in the process for reuse instead of handing it back to
// the system. The detectors make and drop many image-sized blocks in turn;
// handed back and asked for again, every page of each new block is a fresh
// page fault, most of a detector run's system time. Called once at the start
// of a tool (runToolMain); the peak memory stays what the run needs at once.
// Every worker thread gets a heap of its own (two heaps in all under an
// address-space limit).
// Blocks of 1 MB and more (image planes, feature, pair and vote arrays)
// then take whole 2 MB pages on 2 MB boundaries that the system is asked to
// back with huge pages (not under an address-space limit, nor in sanitizer
// builds): every fresh small page costs a fault, on some virtual machines
// tens of microseconds, several times the cost of filtering the page; a
// huge page costs one fault for 512 of them.
void keepFreedMemory();

// The threads share two heaps from now on (threads that have allocated
// keep theirs): for a program whose peak memory matters more than the time
// its threads wait for each other's allocations, since every heap keeps
// what its threads freed. Call before any thread starts.
void shareTwoHeaps();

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
