#ifndef BENCH_BENCHPHOTO_H
#define BENCH_BENCHPHOTO_H

// The 800 x 600 photo fixture of the benchmarks as a grey float image.

#include <memory>
#include <string>

#include "ImageContent/imageContent.h"

inline std::unique_ptr<ImageContent> loadBenchPhoto() {
  const std::string path = std::string(BENCH_DATA_DIR) + "/building_800x600.png";
  std::unique_ptr<ImageContent> image(new ImageContent(path.c_str()));
  if (image->getType() == ImageContent::kColourBytes) image->toGRAY();
  image->char2float();
  return image;
}

#endif
