#ifndef IMAGECONTENT_CHECKEDROWS_H
#define IMAGECONTENT_CHECKEDROWS_H

#include <cstddef>

// A few innermost loops read rows whose extent their caller knows up front
// (two descriptors compared value by value, two cluster centres). Under
// AddressSanitizer the check at each of their loads made them several times
// slower, and those loops the larger part of learning a detector in that
// build. Such a loop is marked UNCHECKED_ROW_LOOP, and the rows it reads are
// checked once, whole, with requireReadable before it runs. The arithmetic,
// and so every result, stays the same; without the sanitizers both are
// nothing.
#if defined(__SANITIZE_ADDRESS__)
#define UNCHECKED_ROW_LOOP __attribute__((no_sanitize("address", "undefined")))
// Under AddressSanitizer: a row of `count` values at `row` that is not
// wholly addressable is read value by value, each read checked, so that it
// is reported at its first bad value as a checked loop would have been.
void requireReadable(const float *row, size_t count);
#else
#define UNCHECKED_ROW_LOOP
inline void requireReadable(const float *, size_t) {}
#endif

#endif
