#ifndef IMAGECONTENT_CHECKEDROWS_H
#define IMAGECONTENT_CHECKEDROWS_H

#include <cstddef>

// A few innermost loops read rows whose extent their caller knows up front
// (two descriptors compared value by value, two cluster centres, the rows of
// a small filter pass). Under AddressSanitizer the check at each of their
// loads made them several times slower, and those loops a large part of
// learning a detector and of resampling in that build. Such a loop is
// marked UNCHECKED_ROW_LOOP, and the memory it reads or writes is checked
// once, whole, with requireAddressable before it runs. The arithmetic, and
// so every result, stays the same; without the sanitizers both are nothing.
#if defined(__SANITIZE_ADDRESS__)
#define UNCHECKED_ROW_LOOP __attribute__((no_sanitize("address", "undefined")))
// Under AddressSanitizer: `bytes` bytes at `begin` that are not wholly
// addressable are read byte by byte, each read checked, so that they are
// reported at their first bad byte as a checked loop would have been.
void requireAddressable(const void *begin, size_t bytes);
#else
#define UNCHECKED_ROW_LOOP
inline void requireAddressable(const void *, size_t) {}
#endif

#endif
