#ifndef IMAGECONTENT_PARALLELFOR_H
#define IMAGECONTENT_PARALLELFOR_H

// Independent work spread over the machine's cores. The thread count is the
// environment variable RECOGNITION_THREADS when it holds a positive number,
// otherwise the number of cores; 1 runs everything in the calling thread.
// Every body writes only its own results, so the outcome is the same for
// any thread count.

#include <cstddef>
#include <functional>

// The thread count in use (at least 1), read once.
int workerThreads();

// body(i) for every i in [0, n), in chunks of at least minChunk indices,
// spread over the shared workers; returns when every call has returned.
// Called from inside a body, or while another thread uses the workers, it
// runs the loop in the calling thread.
void parallelFor(size_t n, const std::function<void(size_t)> &body, size_t minChunk = 1);

// body(i) for every i in [0, n), one index at a time in increasing order
// (a thread takes the next index when it is free), on the shared workers as
// parallelFor does: for long bodies whose results are taken in order while
// later ones still run.
void parallelForEach(size_t n, const std::function<void(size_t)> &body);

#endif
