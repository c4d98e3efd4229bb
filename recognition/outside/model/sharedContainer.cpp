/*
 * Decrements a shared block's atomic count and aborts when it was not positive; returns true when
 * the last share went.
 */
#include "recognition/outside/model/sharedContainer.h"

#include <cstdio>
#include <cstdlib>

bool releaseShare(std::atomic<int> &refcount) {
  const int before = refcount.fetch_sub(1);
  if (!(before > 0)) {
    std::fprintf(stderr, "void Container::detach(): Assertion `_refcount>0' failed.\n");
    std::abort();
  }
  return before == 1;
}
