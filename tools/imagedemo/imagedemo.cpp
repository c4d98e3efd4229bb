// imagedemo [input [output_dir]]: reads a photo, writes its grey version and a
// half-size grey copy as PNG files into the output directory (default out/).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "ImageContent/imageContent.h"

int main(int argc, char **argv) {
  const char *input = argc > 1 ? argv[1] : "tests/data/HappyFish.png";
  std::string outDir = argc > 2 ? argv[2] : "out";
  if (argc > 3) {
    printf("usage: %s [input [output_dir]]\n", argv[0]);
    return 1;
  }
  mkdir(outDir.c_str(), 0755);

  ImageContent image(input);
  if (image.getType() == 0) {
    printf("cannot read %s\n", input);
    return 1;
  }
  image.toGRAY();
  image.char2float();

  ImageContent half((image.y() + 1) / 2, (image.x() + 1) / 2);
  half.scale(&image, 2.0f, 2.0f);

  std::string greyName = outDir + "/grey.png", halfName = outDir + "/half.png";
  if (image.writePNG(greyName.c_str()) != 0 || half.writePNG(halfName.c_str()) != 0) return 1;
  printf("%s: %u x %u\n", greyName.c_str(), image.x(), image.y());
  printf("%s: %u x %u\n", halfName.c_str(), half.x(), half.y());
  return 0;
}
