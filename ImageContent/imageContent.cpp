// Construction, destruction, allocation and the grey-plane operations of
// ImageContent.
#include "ImageContent/imageContent.h"
#include "ImageContent/planes.h"
#include "ImageContent/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

bool ImageContent::writersUseFloat2char2 = false;

namespace {
// Size of every filename buffer; set(const char *) truncates longer names to 99 characters plus
// the terminator.
const size_t nameBufferSize = 100;
}

// NaN and values outside (-32769, 32768) give 0; others keep the low eight bits of their
// truncation, so 300.7 gives 300 & 0xFF = 44 and -1.5 gives 255.
unsigned char floatToByte(float value) {
  // Truncation toward zero to 16 bits, coded without the out-of-range cast.
  if (!(value > -32769.0f && value < 32768.0f)) return 0;
  int truncated = (int)value;
  return (unsigned char)(truncated & 0xFF);
}

// True only for a grey float plane, with or without its byte copy, that holds at least one pixel.
bool ImageContent::isGreyFloat(const ImageContent *image) {
  return image != nullptr &&
         (image->buftype == kGreyFloats || image->buftype == kGreyFloatsWithBytes) &&
         image->tsize > 0;
}

bool ImageContent::sameSize(const ImageContent *a, const ImageContent *b) {
  return a != nullptr && b != nullptr && a->x_size == b->x_size && a->y_size == b->y_size;
}

bool ImageContent::sameSizeGreyFloat(const ImageContent *a, const ImageContent *b) {
  return isGreyFloat(a) && isGreyFloat(b) && sameSize(a, b);
}

// A null or unrecognised type string allocates nothing.
ImageContent::ImageContent(uint y_size_in, uint x_size_in, const char *type) {
  if (type == nullptr) return;
  if (strcmp(type, "uchar") == 0)
    initUChar(y_size_in, x_size_in);
  else if (strcmp(type, "float") == 0)
    initFloat(y_size_in, x_size_in);
  else if (strcmp(type, "3uchar") == 0)
    init3UChar(y_size_in, x_size_in);
  else if (strcmp(type, "3float") == 0)
    init3Float(y_size_in, x_size_in);
}

// set(float) fills only grey planes, so the colour types stay unfilled.
ImageContent::ImageContent(uint y_size_in, uint x_size_in, const char *type, float value)
    : ImageContent(y_size_in, x_size_in, type) {
  set(value);
}

// Only grey float or grey byte sources are copied; a null source or any other buffer type leaves
// this image unallocated.
ImageContent::ImageContent(ImageContent *src) {
  if (src == nullptr) return;
  if (src->buftype == kGreyFloats)
    initFloat(src->y_size, src->x_size);
  else if (src->buftype == kGreyBytes)
    initUChar(src->y_size, src->x_size);
  else
    return;
  set(src);
}

ImageContent::~ImageContent() {
  delete[] filename;
  filename = nullptr;
  freePlanes();
}

void ImageContent::freePlanes() {
  freePlane(bel);
  freePlane(belr);
  freePlane(belg);
  freePlane(belb);
  freePlane(fel);
  freePlane(felr);
  freePlane(felg);
  freePlane(felb);
  buftype = kEmpty;
}

// A pixel count above UINT32_MAX, such as 70000 x 70000 = 4.9e9, is refused and leaves an empty,
// zero-sized image; on success the planes already held are not freed here, and a new filename
// buffer starts as an empty string.
bool ImageContent::setSize(uint y, uint x) {
  uint64_t pixels = (uint64_t)x * (uint64_t)y;
  if (pixels > UINT32_MAX) {
    reportErr() << "image size " << x << " x " << y << " too large" << std::endl;
    freePlanes();
    x_size = y_size = tsize = 0;
    return false;
  }
  x_size = x;
  y_size = y;
  tsize = (uint)pixels;
  if (filename == nullptr) {
    filename = new char[nameBufferSize];
    filename[0] = '\0';
  }
  return true;
}

void ImageContent::initFloat(uint y, uint x) {
  if (!setSize(y, x)) return;
  allocPlane(fel, y, x);
  buftype = kGreyFloats;
}

void ImageContent::initUChar(uint y, uint x) {
  if (!setSize(y, x)) return;
  allocPlane(bel, y, x);
  buftype = kGreyBytes;
}

void ImageContent::init3Float(uint y, uint x) {
  if (!setSize(y, x)) return;
  allocPlane(felr, y, x);
  allocPlane(felg, y, x);
  allocPlane(felb, y, x);
  buftype = kColourFloats;
}

void ImageContent::init3UChar(uint y, uint x) {
  if (!setSize(y, x)) return;
  allocPlane(belr, y, x);
  allocPlane(belg, y, x);
  allocPlane(belb, y, x);
  buftype = kColourBytes;
}

void ImageContent::set(const char *name) {
  if (name == nullptr) return;
  if (filename == nullptr) filename = new char[nameBufferSize];
  snprintf(filename, nameBufferSize, "%s", name);
}

// Zero is written by memset, whose all-zero bytes are +0.0f; byte planes take floatToByte(value),
// so 256 gives 0.
void ImageContent::set(float value) {
  if (buftype == kGreyFloats) {
    float *p = fel[0];
    if (value == 0.0f)
      memset(p, 0, (size_t)tsize * sizeof(float));
    else
      for (uint i = 0; i < tsize; i++) p[i] = value;
  } else if (buftype == kGreyBytes) {
    memset(bel[0], floatToByte(value), tsize);
  }
}

// Only the pixel totals must match, so a 2 x 8 source fills a 4 x 4 image in row-major order;
// bytes become floats exactly, and floats become bytes through floatToByte.
void ImageContent::set(ImageContent *src) {
  if (src == nullptr) return;
  if (src->tsize != tsize) {
    reportOut() << "error: different image size" << std::endl;
    return;
  }
  if (tsize == 0) return;
  int from = src->buftype, to = buftype;
  if (from == kGreyBytes && to == kGreyBytes) {
    memcpy(bel[0], src->bel[0], tsize);
  } else if (from == kGreyFloats && to == kGreyFloats) {
    memcpy(fel[0], src->fel[0], (size_t)tsize * sizeof(float));
  } else if (from == kGreyBytes && to == kGreyFloats) {
    const unsigned char *s = src->bel[0];
    float *d = fel[0];
    for (uint i = 0; i < tsize; i++) d[i] = s[i];
  } else if (from == kGreyFloats && to == kGreyBytes) {
    const float *s = src->fel[0];
    unsigned char *d = bel[0];
    for (uint i = 0; i < tsize; i++) d[i] = floatToByte(s[i]);
  }
}

namespace {
// a and b walk inward from both ends, so an odd middle column stays where it is.
template <typename T>
void mirrorRows(T **plane, uint rows, uint cols) {
  for (uint r = 0; r < rows; r++)
    for (uint a = 0, b = cols; a + 1 < b; a++, b--) std::swap(plane[r][a], plane[r][b - 1]);
}

template <typename T>
void mirrorColumns(T **plane, uint rows, uint cols) {
  for (uint a = 0, b = rows; a + 1 < b; a++, b--)
    for (uint c = 0; c < cols; c++) std::swap(plane[a][c], plane[b - 1][c]);
}
}  // namespace

// Both flips leave colour images unchanged.
void ImageContent::flipH() {
  if (buftype == kGreyBytes)
    mirrorRows(bel, y_size, x_size);
  else if (buftype == kGreyFloats)
    mirrorRows(fel, y_size, x_size);
}

void ImageContent::flipV() {
  if (buftype == kGreyBytes)
    mirrorColumns(bel, y_size, x_size);
  else if (buftype == kGreyFloats)
    mirrorColumns(fel, y_size, x_size);
}

// initFloat keeps bel allocated, so the bytes can still be read for the copy; the byte plane is
// freed only afterwards.
void ImageContent::char2float() {
  if (buftype != kGreyBytes) return;
  initFloat(y_size, x_size);
  const unsigned char *s = bel[0];
  float *d = fel[0];
  for (uint i = 0; i < tsize; i++) d[i] = s[i];
  freePlane(bel);
  buftype = kGreyFloats;
}

void ImageContent::float2char() { convertToBytes(false); }

void ImageContent::float2char2() { convertToBytes(true); }

// The float plane is kept beside the new bytes. Pixels already within [0, 255] are truncated as
// they are; otherwise the range is stretched, e.g. min -10 and max 500 give factor 255 / 510 =
// 0.5, mapping -10 to 0 and 500 to 255. reportFactor only adds the factor to the message.
void ImageContent::convertToBytes(bool reportFactor) {
  if (buftype == kGreyFloats) {
    initUChar(y_size, x_size);
    const float *p = fel[0];
    unsigned char *b = bel[0];
    float min = tsize > 0 ? p[0] : 0.0f, max = min;
    for (uint i = 0; i < tsize; i++) {
      if (p[i] > max)
        max = p[i];
      else if (p[i] < min)
        min = p[i];
    }
    if (min < 0 || max > 255) {
      float range = max - min;
      float factor = range == 0.0f ? 0.0f : 255.0f / range;
      reportOut() << " min " << min << " < 0 or max " << max;
      if (reportFactor)
        reportOut() << " > 255, sc=" << factor << std::endl;
      else
        reportOut() << " > 255 " << std::endl;
      for (uint i = 0; i < tsize; i++) b[i] = floatToByte((p[i] - min) * factor);
    } else {
      for (uint i = 0; i < tsize; i++) b[i] = floatToByte(p[i]);
    }
    buftype = kGreyFloatsWithBytes;
  }
  // A type that still has no byte plane, such as colour floats, is only reported, not converted.
  if (buftype != kGreyBytes && buftype != kGreyFloatsWithBytes && buftype != kColourBytes &&
      buftype != kColourFloatsWithBytes)
    reportOut() << "wrong buffer type " << buftype << std::endl;
}

// Each grey pixel is the truncated mean of the three channels, summed as int so that 255 * 3 fits:
// 10, 20 and 31 give 20.
void ImageContent::toGRAY() {
  if (buftype != kColourBytes) return;
  initUChar(y_size, x_size);
  const unsigned char *r = belr[0], *g = belg[0], *b = belb[0];
  unsigned char *grey = bel[0];
  for (uint i = 0; i < tsize; i++) grey[i] = (unsigned char)(((int)r[i] + g[i] + b[i]) / 3);
  freePlane(belr);
  freePlane(belg);
  freePlane(belb);
  buftype = kGreyBytes;
}

// Pixels are clamped to [min, max] and then stretched so that min becomes 0 and max 255: with min
// 50 and max 100 on a float plane, 80 becomes 153 and 120 becomes 255.
void ImageContent::normalize(float min, float max) {
  // Equal bounds would give 0 * infinity; every pixel then maps to 0.
  float factor = max == min ? 0.0f : 255.0f / (max - min);
  if (buftype == kGreyFloats) {
    float *p = fel[0];
    for (uint i = 0; i < tsize; i++) {
      float v = p[i];
      if (v < min)
        v = min;
      else if (v > max)
        v = max;
      p[i] = (v - min) * factor;
    }
  } else if (buftype == kGreyBytes) {
    unsigned char *p = bel[0];
    for (uint i = 0; i < tsize; i++) {
      unsigned char v = p[i];
      if (v < min)
        v = floatToByte(min);
      else if (v > max)
        v = floatToByte(max);
      p[i] = floatToByte((v - min) * factor);
    }
  }
}

// Copies the window of this image's size centred on (x, y) in src, which must have the same grey
// type; where the window lies outside src, this image's pixels stay as they were.
void ImageContent::crop(ImageContent *src, int x, int y) {
  if (src == nullptr || src->buftype != buftype ||
      (buftype != kGreyBytes && buftype != kGreyFloats))
    return;
  long w = x_size, h = y_size, W = src->x_size, H = src->y_size;
  long x0 = (long)x - w / 2, y0 = (long)y - h / 2;
  long c0 = std::max(0L, -x0), r0 = std::max(0L, -y0);
  // Past src's right edge the copy stops at its last column: w 4, W 10 and x 9 give x0 7 and c1 3,
  // copying src columns 7 to 9.
  long c1 = W <= w / 2 + x ? W - x0 : w;
  long r1 = H <= h / 2 + y ? H - y0 : h;
  c1 = std::min(c1, w);
  r1 = std::min(r1, h);
  // A horizontal miss ends here; a vertical one leaves r1 <= r0, so the loop copies no row.
  if (c1 <= c0) return;
  // Row by row, each a block copy.
  for (long r = r0; r < r1; r++) {
    if (buftype == kGreyFloats)
      std::memmove(&fel[r][c0], &src->fel[y0 + r][x0 + c0], (size_t)(c1 - c0) * sizeof(float));
    else
      std::memmove(&bel[r][c0], &src->bel[y0 + r][x0 + c0], (size_t)(c1 - c0));
  }
}
