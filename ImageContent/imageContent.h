#ifndef IMAGECONTENT_H
#define IMAGECONTENT_H

#include <cstdint>

typedef uint32_t uint;

// Image kind codes of verif_format and the reader's constants.
#define PNG_BYTES_TO_CHECK 4
#define ERROR -1

// A rectangular image held as one grey plane or three colour planes, each of
// bytes or of floats. Every plane is one contiguous block plus an array of row
// pointers: plane[y][x], and plane[0][i] walks the whole plane row-major.
// Sizes are always given height first, then width.
class ImageContent {
  uint x_size = 0, y_size = 0, tsize = 0;
  int buftype = 0;

 public:
  float **fel = nullptr;
  float **felr = nullptr, **felg = nullptr, **felb = nullptr;
  char *filename = nullptr;
  unsigned char **bel = nullptr;
  unsigned char **belr = nullptr, **belg = nullptr, **belb = nullptr;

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
  explicit ImageContent(const char *name);
  ~ImageContent();

  ImageContent(const ImageContent &) = delete;
  ImageContent &operator=(const ImageContent &) = delete;

  uint x() const { return x_size; }
  uint y() const { return y_size; }
  uint size() const { return tsize; }
  int getType() const { return buftype; }
  char *name() { return filename; }
  void set(const char *name);

  void set(float value);
  void set(ImageContent *src);
  void flipH();
  void flipV();
  void char2float();
  void float2char();
  // featcraft's variant: its out-of-range report also prints the factor.
  void float2char2();
  // Copies the window of src centred at column x, row y into this image.
  void crop(ImageContent *src, int x, int y);
  void toGRAY();
  void normalize(float min, float max);
  void RGB2xyY();
  void RGB2lbrg();
  void RGB2rgb();

  // Files.
  void write(const char *name);
  int writePNG(const char *name);
  void writeR(const char *name);
  void writeG(const char *name);
  void writeB(const char *name);

  // Sampling of the grey float plane.
  float getValue(float x, float y);
  void interpolate(ImageContent *src, float x, float y, float a, float b, float c, float d);
  void interpolate(ImageContent *src, float x, float y, float sx, float sy, float angle);
  void scale(ImageContent *src, float fx, float fy);

  // Allocation steps; public because the tools build images plane by plane.
  void initFloat(uint y, uint x);
  void initUChar(uint y, uint x);
  void init3Float(uint y, uint x);
  void init3UChar(uint y, uint x);

 private:
  void write(const char *name, const char *comment);
  void writePGM(const char *name, unsigned char *plane, const char *comment);
};

typedef ImageContent DARY;

// Image kind of a file from its first bytes: 4 PNG, 1 or 2 PGM, 3 PPM, 0 unreadable.
int verif_format(const char *name);

#endif
