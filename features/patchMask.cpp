#include "features/patchMask.h"

#include <cmath>

#include "ImageContent/imageContent.h"

namespace {
ImageContent *newZeroMask(int side) {
  return new ImageContent((uint)side, (uint)side, "float", 0.0f);
}
}  // namespace

// Constant-initialised, so it is null before any start-up code runs; the
// start-up object below then creates the main thread's mask unless a tool's
// own start-up code has already made one of its size. Never destroyed.
thread_local ImageContent *patch_mask = nullptr;

namespace {
struct StartupMask {
  StartupMask() {
    if (patch_mask == nullptr) patch_mask = newZeroMask(kPatchMaskSize);
  }
} startupMask;
}  // namespace

namespace {
struct ThreadMaskOwner {
  ~ThreadMaskOwner() {
    delete patch_mask;
    patch_mask = nullptr;
  }
};
}  // namespace

void freePatchMaskAtThreadEnd() {
  thread_local ThreadMaskOwner owner;
  (void)owner;
}

void createPatchMask() {
  delete patch_mask;
  patch_mask = newZeroMask(kPatchMaskSize);
}

void initPatchMask(int n) {
  if (n <= 0) return;
  if (patch_mask == nullptr || (int)patch_mask->x() < n || (int)patch_mask->y() < n) {
    delete patch_mask;
    patch_mask = newZeroMask(n);
  }
  const int c = n / 2;
  const float r2 = (float)(c * c);
  float **m = patch_mask->fel;
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < n; i++) {
      const int d = (i - c) * (i - c) + (j - c) * (j - c);
      m[j][i] = (d < r2) ? (float)std::exp(-d / (0.9 * r2)) : 0.0f;
    }
  }
}

void adoptPatchMask(const ImageContent *mask) {
  if (patch_mask == mask) return;
  freePatchMaskAtThreadEnd();
  delete patch_mask;
  patch_mask = mask ? new ImageContent(const_cast<ImageContent *>(mask)) : nullptr;
}
