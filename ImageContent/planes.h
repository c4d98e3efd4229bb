#ifndef IMAGECONTENT_PLANES_H
#define IMAGECONTENT_PLANES_H

// Plane storage of ImageContent: one array of row pointers over one contiguous
// block, so that plane[0][i] walks the whole plane row-major.
#include <cstddef>

#include "ImageContent/imageContent.h"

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
  plane = new T *[rows > 0 ? rows : 1];
  plane[0] = block;
  for (uint r = 0; r < rows; r++) plane[r] = block + (size_t)r * cols;
}

#endif
