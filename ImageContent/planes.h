#ifndef IMAGECONTENT_PLANES_H
#define IMAGECONTENT_PLANES_H

// Plane storage of ImageContent: one array of row pointers over one contiguous
// block, so that plane[0][i] walks the whole plane row-major.
#include <cstddef>

#include "ImageContent/imageContent.h"

// Asks the system to back the whole 2 MB pages inside a large block with
// huge pages, before anything is written to it: a fresh small page costs a
// fault each (tens of microseconds on some virtual machines), a huge page
// one fault for 512 of them. The contents are not touched.
void adviseHugePages(void *block, size_t bytes);

template <typename T>
void freePlane(T **&plane) {
  if (plane == nullptr) return;
  delete[] plane[0];
  delete[] plane;
  plane = nullptr;
}

// Allocates a rows x cols plane (contents not initialised), replacing the one
// the pointer holds.
template <typename T>
void allocPlane(T **&plane, uint rows, uint cols) {
  freePlane(plane);
  size_t count = (size_t)rows * cols;
  T *block = new T[count > 0 ? count : 1];
  adviseHugePages(block, count * sizeof(T));
  plane = new T *[rows > 0 ? rows : 1];
  plane[0] = block;
  for (uint r = 0; r < rows; r++) plane[r] = block + (size_t)r * cols;
}

#endif
