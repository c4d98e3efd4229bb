#ifndef TESTS_IMAGECONTENT_TEST_FILES_H
#define TESTS_IMAGECONTENT_TEST_FILES_H

// Helpers of the image tests: a private scratch directory per test and small
// files built byte by byte or through libpng.
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"

// A fresh directory under /tmp, removed with its files when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string path(const std::string &file) const { return dir_ + "/" + file; }

 private:
  std::string dir_;
};

void writeBytes(const std::string &file, const std::string &bytes);
std::string readBytes(const std::string &file);

// Writes a PNG with the given IHDR fields; rows hold the raw samples as stored
// (bytes per row = width * channels * bitDepth / 8, rounded up). A palette
// image gets the palette given as RGB triples and, when trns is not empty,
// a transparency chunk. Interlaced files use Adam7.
void writeTestPng(const std::string &file, int width, int height, int bitDepth, int colorType,
                  const std::vector<std::vector<unsigned char>> &rows,
                  const std::vector<unsigned char> &palette = {},
                  const std::vector<unsigned char> &trns = {}, bool interlaced = false);

// The pixels of a plane in row-major order.
std::vector<unsigned char> bytesOf(unsigned char **plane, const ImageContent &img);
std::vector<float> floatsOf(float **plane, const ImageContent &img);

#endif
