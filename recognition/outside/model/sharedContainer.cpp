#include "recognition/outside/model/sharedContainer.h"

#include <cstdio>
#include <cstdlib>

bool releaseShare(int &refcount) {
  if (!(refcount > 0)) {
    std::fprintf(stderr, "void Container::detach(): Assertion `_refcount>0' failed.\n");
    std::abort();
  }
  return --refcount == 0;
}
