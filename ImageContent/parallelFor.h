#ifndef IMAGECONTENT_PARALLELFOR_H
#define IMAGECONTENT_PARALLELFOR_H

// Independent work spread over the machine's cores. The thread count is the
// environment variable RECOGNITION_THREADS when it holds a positive number
// (at most 256), otherwise the number of CPUs the process may run on (its
// CPU affinity and its control group's CPU quota: cpuCount.h; under ulimit
// -v, what the room left holds); 1 runs everything in the calling thread.
// Every body writes only its own results, so the outcome is the same for
// any thread count.

#include <cstddef>
#include <functional>

// The thread count in use (at least 1), read once.
int workerThreads();

// The pixels of the largest image the run will work on, for the default
// thread count under an address-space limit: threads beyond the first are
// added only while the room left holds that image's run at one thread
// (kImageBytesPerPixel a pixel) beside their own cost, which is theirs
// (kThreadCost) and extraPixels more pixels each where every thread may
// hold an image of its own (make-detector's scales side by side). Counts
// only when called before the first loop (before workerThreads() is first
// read); later calls are ignored. Without it no room is set aside for an
// image.
void planLargestImage(double pixels, double extraPixels = 0);
// The pixels planLargestImage was given and counted, 0 when none.
double plannedLargestImage();

// body(i) for every i in [0, n), in chunks of at least minChunk indices,
// spread over the shared workers; returns when every call has returned.
// The calling thread works on the loop itself while free workers join it;
// this holds for a loop started inside a body too (a loop of one image of a
// series run side by side takes the workers the other images leave free).
// Lines a body prints on a worker are kept and printed by the caller after
// the loop, in the order of the indices.
void parallelFor(size_t n, const std::function<void(size_t)> &body, size_t minChunk = 1);

// body(i) for every i in [0, n), one index at a time in increasing order
// (a thread takes the next index when it is free), on the shared workers as
// parallelFor does: for long bodies whose results are taken in order while
// later ones still run.
void parallelForEach(size_t n, const std::function<void(size_t)> &body);

// Runs one chunk of a loop that a body of another loop started (the inner
// work of an image of a series), if one has indices left, in the calling
// thread, and returns true; false when there is none. A body that has to
// wait for something else than its own loops helps with this meanwhile
// instead of holding a thread idle. Never takes indices of an outer loop,
// whose bodies may wait in turn.
bool helpWithInnerLoop();

// Makes a per-thread value that bodies may rely on (which image run the
// thread works for) follow the work: a worker running a chunk of a loop
// takes the caller's value, get() as the loop started, through set(), and
// gets its own back after the chunk. Registering the same pair again does
// nothing.
void shareThreadState(void *(*get)(), void (*set)(void *));

#endif
