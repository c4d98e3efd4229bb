#ifndef IMAGECONTENT_PLANES_H
#define IMAGECONTENT_PLANES_H

// Plane storage of ImageContent: one array of row pointers over one contiguous
// block, so that plane[0][i] walks the whole plane row-major.
#include <cstddef>

#include "ImageContent/imageContent.h"

// A block for a plane of that many bytes (throws std::bad_alloc when there
// is no memory), given back with freePlaneBlock. A block of 1 MB and more
// takes whole 2 MB pages, which the system is asked to back with huge pages
// before anything is written to them: a fresh small page costs a fault each
// (on some virtual machines tens of microseconds, several times the cost of
// filtering the page), a huge page one fault for 512 of them.
void *allocatePlaneBlock(size_t bytes);
void freePlaneBlock(void *block);

template <typename T>
void freePlane(T **&plane) {
  if (plane == nullptr) return;
  freePlaneBlock(plane[0]);
  delete[] plane;
  plane = nullptr;
}

// Allocates a rows x cols plane (contents not initialised), replacing the one
// the pointer holds.
template <typename T>
void allocPlane(T **&plane, uint rows, uint cols) {
  freePlane(plane);
  size_t count = (size_t)rows * cols;
  T *block = static_cast<T *>(allocatePlaneBlock((count > 0 ? count : 1) * sizeof(T)));
  plane = new T *[rows > 0 ? rows : 1];
  plane[0] = block;
  for (uint r = 0; r < rows; r++) plane[r] = block + (size_t)r * cols;
}

#endif
