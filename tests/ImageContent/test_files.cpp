/*
 * Helpers for the image tests: a scratch directory under /tmp that is made on construction and
 * removed with its contents on destruction, whole-file binary writes and reads, a PNG writer built
 * on libpng with optional palette, transparency and interlacing, and copies of an image plane into
 * a vector.
 */
#include "test_files.h"

#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/imagecontent_test_XXXXXX";
  // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern is a writable array
  // rather than a string literal.
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Errors go into the error_code, so a failed removal never throws from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void writeBytes(const std::string &file, const std::string &bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

std::string readBytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeTestPng(const std::string &file, int width, int height, int bitDepth, int colorType,
                  const std::vector<std::vector<unsigned char>> &rows,
                  const std::vector<unsigned char> &palette,
                  const std::vector<unsigned char> &trns, bool interlaced) {
  FILE *f = fopen(file.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + file);
  std::vector<png_color> colors;
  // Palette bytes are taken as red, green, blue triples; one or two bytes left over at the end are
  // dropped.
  for (size_t i = 0; i + 2 < palette.size(); i += 3)
    colors.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
  std::vector<png_bytep> pointers;
  for (const auto &row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on a write error; the structs and the file are released before the
  // failure becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    throw std::runtime_error("libpng could not write " + file);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, bitDepth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!colors.empty()) png_set_PLTE(png, info, colors.data(), (int)colors.size());
  if (!trns.empty())
    png_set_tRNS(png, info, const_cast<unsigned char *>(trns.data()), (int)trns.size(), nullptr);
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

std::vector<unsigned char> bytesOf(unsigned char **plane, const ImageContent &img) {
  // Copies size() values starting at the first row, so the rows are read as one contiguous block.
  return std::vector<unsigned char>(plane[0], plane[0] + img.size());
}

std::vector<float> floatsOf(float **plane, const ImageContent &img) {
  return std::vector<float>(plane[0], plane[0] + img.size());
}
