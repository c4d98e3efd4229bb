#ifndef DETECTORS_LEVELIMAGES_H
#define DETECTORS_LEVELIMAGES_H

// One optional float image per pyramid level, owned: the drivers free each
// image as soon as nothing reads it any more, and the rest on destruction.

#include <cstddef>
#include <vector>

#include "ImageContent/imageContent.h"

class LevelImages {
 public:
  LevelImages() = default;
  explicit LevelImages(size_t levels) : images_(levels, nullptr) {}
  ~LevelImages() { clear(); }
  LevelImages(const LevelImages &) = delete;
  LevelImages &operator=(const LevelImages &) = delete;

  // A new float image of the size of `like` at entry k (replacing one there).
  ImageContent *make(size_t k, const ImageContent *like) {
    release(k);
    images_[k] = new ImageContent(like->y(), like->x());
    return images_[k];
  }
  void release(size_t k) {
    delete images_[k];
    images_[k] = nullptr;
  }
  // n empty entries (the old images are freed).
  void reset(size_t n) {
    clear();
    images_.assign(n, nullptr);
  }
  void clear() {
    for (ImageContent *&image : images_) {
      delete image;
      image = nullptr;
    }
  }
  ImageContent *operator[](size_t k) const { return images_[k]; }
  size_t size() const { return images_.size(); }
  // The entries as the scanners and loops take them; null where freed.
  const std::vector<ImageContent *> &all() const { return images_; }
  // For buildPyramid, which appends the levels.
  std::vector<ImageContent *> &vec() { return images_; }

 private:
  std::vector<ImageContent *> images_;
};

#endif
