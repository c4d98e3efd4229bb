// Image files: the format probe, the PGM/PPM reader and the PGM/PPM writers.
// PNG reading and writing are in imagePng.cpp.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "ImageContent/imageContent.h"
#include "ImageContent/planes.h"
#include "ImageContent/report.h"

int verif_format(const char *name) {
  if (name == nullptr) name = "";
  FILE *f = fopen(name, "rb");
  if (f == nullptr) {
    reportOut() << "Unable to open " << name << std::endl;
    return 0;
  }
  unsigned char head[PNG_BYTES_TO_CHECK];
  size_t got = fread(head, 1, PNG_BYTES_TO_CHECK, f);
  fclose(f);
  if (got < PNG_BYTES_TO_CHECK) return 0;
  if (png_sig_cmp(head, 0, PNG_BYTES_TO_CHECK) == 0) return 4;
  if (head[0] == 'P' && head[1] == '5') return 1;
  if (head[0] == 'P' && head[1] == 'g') return 2;
  if (head[0] == 'P' && head[1] == '6') return 3;
  return 0;
}

ImageContent::ImageContent(const char *name) {
  if (name == nullptr) name = "";
  int code = verif_format(name);
  if (code == 0) {
    reportErr() << "unrecognize image format: " << name << std::endl;
    return;
  }
  if (code == 4)
    readPNG(name);
  else
    readPNM(name, code);
}

namespace {
// Reads one whitespace-separated word of any length. The character that ends
// the word is left in the stream. False at end of file before any character.
bool readWord(FILE *f, std::string &word) {
  word.clear();
  int ch;
  do {
    ch = fgetc(f);
  } while (ch != EOF && isspace(ch));
  while (ch != EOF && !isspace(ch)) {
    word.push_back((char)ch);
    ch = fgetc(f);
  }
  if (ch != EOF) ungetc(ch, f);
  return !word.empty();
}

// Reads the next header word, skipping the comments before it: a '#' where
// a word would start begins a comment that runs to the end of its line.
bool readHeaderWord(FILE *f, std::string &word) {
  while (readWord(f, word)) {
    if (word[0] != '#') return true;
    int ch = fgetc(f);  // the comment may have stopped at a blank: skip its line
    while (ch != EOF && ch != '\n' && ch != '\r') ch = fgetc(f);
  }
  return false;
}

// The value of the word's leading decimal digits (an optional sign first; no
// digits gives 0). Values beyond kLargest are held at kLargest + 1, which
// every size check refuses.
const long long kLargest = 1LL << 40;
long long leadingInteger(const std::string &word) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  long long value = 0;
  for (; i < word.size() && isdigit((unsigned char)word[i]); i++) {
    value = value * 10 + (word[i] - '0');
    if (value > kLargest) value = kLargest + 1;
  }
  return negative ? -value : value;
}

// Bytes left in the file from the current position, or -1 when unknown.
long long bytesLeft(FILE *f) {
  long here = ftell(f);
  if (here < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
  long end = ftell(f);
  if (fseek(f, here, SEEK_SET) != 0) return -1;
  return end < 0 ? -1 : end - here;
}

// A size as shown in a message: its value, or its word (cut when long)
// when the value is beyond what is held.
std::string shown(long long value, const std::string &word) {
  if (value >= -kLargest && value <= kLargest) return std::to_string(value);
  return word.size() <= 24 ? word : word.substr(0, 24) + "...";
}

// Samples above 255 take two bytes, most significant first; the image keeps
// the most significant byte, as for 16-bit PNG files.
void keepHighBytes(unsigned char *data, size_t samples) {
  for (size_t i = 0; i < samples; i++) data[i] = data[2 * i];
}
}  // namespace

void ImageContent::readPNM(const char *name, int code) {
  FILE *f = fopen(name, "rb");
  if (f == nullptr) {
    reportErr() << "Unable to open " << name << std::endl;
    return;
  }
  std::string magic, widthWord, heightWord, maxWord;
  // The magic word was tested by verif_format. Comments may stand between
  // the words; exactly one whitespace character follows the maximum value.
  bool complete = readWord(f, magic) && readHeaderWord(f, widthWord) &&
                  readHeaderWord(f, heightWord) && readHeaderWord(f, maxWord) &&
                  isspace(fgetc(f));
  if (!complete) {
    reportErr() << "incomplete image header in " << name << std::endl;
    fclose(f);
    return;
  }
  const long long width = leadingInteger(widthWord), height = leadingInteger(heightWord);
  const long long channels = code == 3 ? 3 : 1;
  // Binary PGM and PPM samples are one byte up to 255 and two up to 65535;
  // any other maximum value gives samples that cannot be read.
  const long long maxValue = leadingInteger(maxWord);
  if (maxValue < 1 || maxValue > 65535) {
    reportErr() << "invalid maximum value " << shown(maxValue, maxWord) << " in " << name
                << std::endl;
    fclose(f);
    return;
  }
  const long long sampleBytes = maxValue > 255 ? 2 : 1;
  // Both sizes are at most 2^40, so the product is computed without overflow.
  if (width <= 0 || height <= 0 || width > kLargest || height > kLargest ||
      width * height > (long long)UINT32_MAX) {
    reportErr() << "invalid image size " << shown(width, widthWord) << " x " << shown(height, heightWord)
                << " in " << name << std::endl;
    fclose(f);
    return;
  }
  const size_t samples = (size_t)(width * height * channels);
  const size_t dataBytes = samples * sampleBytes;
  long long left = bytesLeft(f);
  if (left >= 0 && (unsigned long long)left < dataBytes) {
    reportErr() << "image file " << name << " is shorter than its header says" << std::endl;
    fclose(f);
    return;
  }
  // Samples go through one buffer in file order: bytes, or byte pairs that
  // are reduced to their high bytes in place.
  bool ok = false;
  unsigned char *buffer = nullptr;
  if (channels == 1 && sampleBytes == 1) {
    initUChar((uint)height, (uint)width);
    ok = buftype == kGreyBytes && fread(bel[0], 1, dataBytes, f) == dataBytes;
  } else {
    if (channels == 1)
      initUChar((uint)height, (uint)width);
    else
      init3UChar((uint)height, (uint)width);
    buffer = new unsigned char[dataBytes];
    ok = (buftype == kGreyBytes || buftype == kColourBytes) &&
         fread(buffer, 1, dataBytes, f) == dataBytes;
    if (ok && sampleBytes == 2) keepHighBytes(buffer, samples);
    if (ok && channels == 1) {
      std::copy(buffer, buffer + samples, bel[0]);
    } else if (ok) {
      unsigned char *r = belr[0], *g = belg[0], *b = belb[0];
      for (size_t i = 0; i < tsize; i++) {
        r[i] = buffer[3 * i];
        g[i] = buffer[3 * i + 1];
        b[i] = buffer[3 * i + 2];
      }
    }
    delete[] buffer;
  }
  fclose(f);
  if (!ok) {
    reportErr() << "image file " << name << " is shorter than its header says" << std::endl;
    freePlanes();
    x_size = y_size = tsize = 0;
  }
}

void ImageContent::makeByteCopyForWriting() {
  if (writersUseFloat2char2)
    float2char2();
  else
    float2char();
}

void ImageContent::dropByteCopyAfterWriting() {
  if (buftype == kGreyFloatsWithBytes) {
    freePlane(bel);
    buftype = kGreyFloats;
  } else if (buftype == kColourFloatsWithBytes) {
    freePlane(belr);
    freePlane(belg);
    freePlane(belb);
    buftype = kColourFloats;
  }
}

namespace {
// Opens an image file for writing and writes the PGM/PPM header.
FILE *openWithHeader(const char *name, const char *magic, const char *comment, uint width,
                     uint height) {
  FILE *f = name != nullptr ? fopen(name, "wb") : nullptr;
  if (f == nullptr) {
    reportErr() << "Enable to open " << (name != nullptr ? name : "") << std::endl;
    return nullptr;
  }
  fprintf(f, "%s\n# %s\n%u %u\n255\n", magic, comment, width, height);
  return f;
}

void finish(FILE *f, const char *name, bool written) {
  if (fclose(f) != 0 || !written) reportErr() << "error while writing " << name << std::endl;
}
}  // namespace

void ImageContent::write(const char *name) { write(name, "# comments"); }

void ImageContent::write(const char *name, const char *comment) {
  if (buftype == kEmpty) return;
  makeByteCopyForWriting();
  if (buftype == kGreyBytes || buftype == kGreyFloatsWithBytes) {
    writePGM(name, bel[0], comment);
  } else if (buftype == kColourBytes || buftype == kColourFloatsWithBytes) {
    FILE *f = openWithHeader(name, "P6", comment, x_size, y_size);
    if (f != nullptr) {
      size_t bytes = (size_t)tsize * 3;
      unsigned char *buffer = new unsigned char[bytes > 0 ? bytes : 1];
      const unsigned char *r = belr[0], *g = belg[0], *b = belb[0];
      for (size_t i = 0; i < tsize; i++) {
        buffer[3 * i] = r[i];
        buffer[3 * i + 1] = g[i];
        buffer[3 * i + 2] = b[i];
      }
      bool written = fwrite(buffer, 1, bytes, f) == bytes;
      delete[] buffer;
      finish(f, name, written);
    }
  }
  dropByteCopyAfterWriting();
}

void ImageContent::writePGM(const char *name, unsigned char *plane, const char *comment) {
  if (buftype == kEmpty) return;
  makeByteCopyForWriting();
  if (buftype != kGreyBytes && buftype != kGreyFloatsWithBytes && buftype != kColourBytes &&
      buftype != kColourFloatsWithBytes)
    return;
  FILE *f = openWithHeader(name, "P5", comment, x_size, y_size);
  if (f == nullptr) return;
  bool written = fwrite(plane, 1, tsize, f) == tsize;
  finish(f, name, written);
}

void ImageContent::writeR(const char *name) {
  if (buftype == kColourBytes || buftype == kColourFloatsWithBytes) writePGM(name, belr[0], "");
}

void ImageContent::writeG(const char *name) {
  if (buftype == kColourBytes || buftype == kColourFloatsWithBytes) writePGM(name, belg[0], "");
}

void ImageContent::writeB(const char *name) {
  if (buftype == kColourBytes || buftype == kColourFloatsWithBytes) writePGM(name, belb[0], "");
}
