#ifndef RECOGNITION_OUTSIDE_RECOASSERT_H
#define RECOGNITION_OUTSIDE_RECOASSERT_H

// The recognition program's assertion: prints
//   ASSERT: "<condition>" in <file> (<line>)
// on standard error and aborts, whatever NDEBUG says. It guards states that
// the program's own callers never produce.

#include <cstdio>
#include <cstdlib>

#define RECO_ASSERT(cond)                                                                 \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "ASSERT: \"%s\" in %s (%d)\n", #cond, __FILE__, __LINE__);     \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

#endif
