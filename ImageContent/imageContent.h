#ifndef IMAGECONTENT_H
#define IMAGECONTENT_H

#include <cstdint>

typedef uint32_t uint;

// Image kind codes of verif_format and the reader's constants.
#define PNG_BYTES_TO_CHECK 4
#define ERROR -1

// Stores a float into a byte the way every byte plane of the system does:
// truncate toward zero to a 16-bit signed integer and keep its low 8 bits
// (255.9 -> 255, 256 -> 0, -1 -> 255). Values outside the 16-bit range and
// NaN give 0.
unsigned char floatToByte(float value);

// A rectangular image held as one grey plane or three colour planes, each of
// bytes or of floats. Every plane is one contiguous block plus an array of row
// pointers: plane[y][x], and plane[0][i] walks the whole plane row-major.
// Sizes are always given height first, then width.
//
// Buffer types (getType(), the BufferType codes below): 0 empty, 1 grey bytes
// (bel), 2 grey floats (fel), 3 grey floats with a byte copy (fel and bel),
// 5 colour bytes (belr, belg, belb), 8 colour floats (felr, felg, felb),
// 12 colour floats with byte copies. A plane pointer that is not allocated is
// always null.
class ImageContent {
 public:
  // The buffer-type codes; callers and the tools' messages rely on the numbers.
  enum BufferType : int {
    kEmpty = 0,
    kGreyBytes = 1,
    kGreyFloats = 2,
    kGreyFloatsWithBytes = 3,
    kColourBytes = 5,
    kColourFloats = 8,
    kColourFloatsWithBytes = 12,
  };

 private:
  uint x_size = 0, y_size = 0, tsize = 0;
  int buftype = kEmpty;

 public:
  float **fel = nullptr;
  float **felr = nullptr, **felg = nullptr, **felb = nullptr;
  char *filename = nullptr;
  unsigned char **bel = nullptr;
  unsigned char **belr = nullptr, **belg = nullptr, **belb = nullptr;

  // When true, the image writers (write, writePNG, writeR/G/B) make their byte
  // copy with float2char2 instead of float2char, so that the out-of-range
  // report also prints the scale factor. featcraft sets it at start-up; every
  // other tool leaves it false.
  static bool writersUseFloat2char2;

  // Grey float image (type 2), contents not initialised.
  ImageContent(uint y_size_in, uint x_size_in) { initFloat(y_size_in, x_size_in); }
  ImageContent(int y_size_in, int x_size_in) { initFloat((uint)y_size_in, (uint)x_size_in); }
  // Image of the named type: "uchar", "float", "3uchar" or "3float"; any other
  // name leaves an empty image.
  ImageContent(uint y_size_in, uint x_size_in, const char *type);
  ImageContent(uint y_size_in, uint x_size_in, const char *type, float value);
  // Copy of a grey image (type 1 or 2); any other type gives an empty image.
  explicit ImageContent(ImageContent *src);
  // Reads a PGM, PPM or PNG file; empty image when nothing could be read.
  // The result is of type 1 (grey) or 5 (colour).
  explicit ImageContent(const char *name);
  ~ImageContent();

  ImageContent(const ImageContent &) = delete;
  ImageContent &operator=(const ImageContent &) = delete;

  uint x() const { return x_size; }
  uint y() const { return y_size; }
  uint size() const { return tsize; }
  int getType() const { return buftype; }

  // The checks every routine makes on the images it is handed (null allowed):
  // a grey float plane (type 2 or 3) with at least one pixel;
  static bool isGreyFloat(const ImageContent *image);
  // two images of the same width and height;
  static bool sameSize(const ImageContent *a, const ImageContent *b);
  // two grey float images of the same width and height.
  static bool sameSizeGreyFloat(const ImageContent *a, const ImageContent *b);

  // The 100-character name buffer (null for an empty image); set(const char*)
  // stores a name into it, cut to 99 characters.
  char *name() { return filename; }
  void set(const char *name);

  // Type 2: every pixel := value; type 1: every byte := floatToByte(value).
  void set(float value);
  // Copies the pixels of a grey image with the same pixel count.
  void set(ImageContent *src);
  void flipH();
  void flipV();
  // Grey bytes (type 1) to grey floats (type 2).
  void char2float();
  // Gives a grey float image a byte copy (type 3), rescaled onto [0, 255] with
  // a report when the data leave that range. Other types except 1, 3, 5, 12:
  // "wrong buffer type" report.
  void float2char();
  // featcraft's variant: its out-of-range report also prints the factor.
  void float2char2();
  // Copies the window of src centred at column x, row y into this image.
  // Both images must be grey and of the same type (1 or 2); destination pixels
  // that fall outside src keep their values.
  void crop(ImageContent *src, int x, int y);
  // Colour bytes (type 5) to grey bytes (type 1): (r + g + b) / 3.
  void toGRAY();
  // Clamps the grey plane to [min, max] and maps it linearly onto [0, 255].
  void normalize(float min, float max);
  // Colour float planes (type 8) to chromaticity x, luminance Y, chromaticity z.
  void RGB2xyY();
  // Colour float planes (type 8) to logarithmic opponent channels.
  void RGB2lbrg();
  // Colour float planes (type 8) to normalised rgb.
  void RGB2rgb();

  // Files. write: PGM (grey) or PPM (colour) with the comment "# comments".
  void write(const char *name);
  // 8-bit grey or RGB PNG. Returns 0 when the file was written, ERROR when
  // nothing was written (empty image, unwritable type, file not creatable).
  // A libpng failure while writing ends the program with a non-zero status.
  int writePNG(const char *name);
  // One colour byte plane of a colour image as PGM.
  void writeR(const char *name);
  void writeG(const char *name);
  void writeB(const char *name);

  // Sampling of the grey float plane. getValue is the bilinear value at
  // column x, row y: 0 outside the plane or for an image that is not grey
  // float. valueAt is the same for an image known to be grey float, inline
  // for loops that read many positions.
  float getValue(float x, float y);
  float valueAt(float x, float y) const;
  void interpolate(ImageContent *src, float x, float y, float a, float b, float c, float d);
  void interpolate(ImageContent *src, float x, float y, float sx, float sy, float angle);
  void scale(ImageContent *src, float fx, float fy);

  // Allocation steps; public because the tools build images plane by plane.
  // Each sets the size (height y, width x), allocates its plane(s) (replacing
  // a plane of the same kind that exists already), gives the image its name
  // buffer and sets the type to 2, 1, 8 or 5. A size whose pixel count does
  // not fit 32 bits leaves an empty image and a message.
  void initFloat(uint y, uint x);
  void initUChar(uint y, uint x);
  void init3Float(uint y, uint x);
  void init3UChar(uint y, uint x);

 private:
  void write(const char *name, const char *comment);
  void writePGM(const char *name, unsigned char *plane, const char *comment);
  void makeByteCopyForWriting();
  void dropByteCopyAfterWriting();
  void convertToBytes(bool reportFactor);
  bool setSize(uint y, uint x);
  void freePlanes();
  void readPNM(const char *name, int code);
  void readPNG(const char *name);
};

namespace image_sampling {

// Bilinear sample of p at (X, Y) with ix = floor(X), iy = floor(Y); needs
// columns ix, ix+1 and rows iy, iy+1. Weights and sums in double, one
// rounding to float.
inline float bilinear(float *const *p, long ix, long iy, double X, double Y) {
  double dx = X - ix, dy = Y - iy;
  return (float)((1 - dy) * ((1 - dx) * p[iy][ix] + dx * p[iy][ix + 1]) +
                 dy * ((1 - dx) * p[iy + 1][ix] + dx * p[iy + 1][ix + 1]));
}

}  // namespace image_sampling

inline float ImageContent::valueAt(float x, float y) const {
  double X = x, Y = y;
  long lastCol = (long)x_size - 1, lastRow = (long)y_size - 1;
  // floor(X) lies in [0, lastCol] exactly when 0 <= X < x_size (NaN fails
  // both tests); there truncation is the floor.
  if (!(X >= 0 && X < (double)x_size && Y >= 0 && Y < (double)y_size)) return 0.0f;
  long ix = (long)X, iy = (long)Y;
  float *const *p = fel;
  if (ix < lastCol && iy < lastRow) return image_sampling::bilinear(p, ix, iy, X, Y);
  if (ix == lastCol && iy < lastRow) {
    double dy = Y - iy;
    return (float)((1 - dy) * p[iy][lastCol] + dy * p[iy + 1][lastCol]);
  }
  if (iy == lastRow && ix < lastCol) {
    double dx = X - ix;
    return (float)((1 - dx) * p[lastRow][ix] + dx * p[lastRow][ix + 1]);
  }
  return p[lastRow][lastCol];
}

typedef ImageContent DARY;

// Image kind of a file from its first bytes: 4 PNG, 1 or 2 PGM, 3 PPM, 0 unreadable.
int verif_format(const char *name);

#endif
