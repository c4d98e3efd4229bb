#ifndef LIBS_IMAGE_IMAGE_H
#define LIBS_IMAGE_IMAGE_H

// Copy-on-write image: copies of an Image share one reference-counted pixel
// block (ImageData) until one of them writes a pixel; that write first gives
// the writer a block of its own. The layout of both classes is fixed because
// images cross library boundaries by value and by reference.

#include <algorithm>
#include <climits>
#include <new>

template <class T> class ImageData {
public:
  // Thrown when a block that other images still share is destroyed.
  class ObjectInUseException {};

  // A block of w x h pixels, each set to fill, with one reference. A size
  // with no pixels gives an empty block (0 x 0, no array). The pixel count is
  // computed in 64 bits; a count beyond what an int index reaches, or one the
  // allocator refuses, throws std::bad_alloc.
  ImageData(int w, int h, const T &fill)
      : refcount(1), width(0), height(0), data(nullptr) {
    if (w <= 0 || h <= 0)
      return;
    long long n = static_cast<long long>(w) * h;
    if (n > INT_MAX)
      throw std::bad_alloc();
    data = new T[n]();
    std::fill(data, data + n, fill);
    width = w;
    height = h;
  }

  // Throws rather than free pixels that another image is still reading.
  ~ImageData() noexcept(false) {
    if (refcount > 1)
      throw ObjectInUseException();
    delete[] data;
  }

  ImageData(const ImageData &) = delete;
  ImageData &operator=(const ImageData &) = delete;

  // A new unshared block with the same size and pixels.
  ImageData *clone() const {
    ImageData *c = new ImageData(0, 0, T());
    if (data) {
      long long n = static_cast<long long>(width) * height;
      c->data = new T[n]();
      std::copy(data, data + n, c->data);
      c->width = width;
      c->height = height;
    }
    return c;
  }

  int refcount; // number of Image handles sharing the block
  int width;
  int height;
  T *data; // row-major: pixel (x, y) at x + y * width
};

template <class T> class Image {
public:
  // Thrown by pixel access outside the image or on an image without pixels.
  class OutOfBoundaryException {};

  Image() : m_data(nullptr) {}
  Image(int w, int h, const T &fill) : m_data(new ImageData<T>(w, h, fill)) {}
  Image(const Image &other) : m_data(nullptr) { copy(other, true); }
  ~Image() { release(); }

  // Takes a reference to other's block; unless keepCurrent, the reference to
  // the current block is released first.
  void copy(const Image &other, bool keepCurrent) {
    if (!keepCurrent)
      release();
    m_data = other.m_data;
    if (m_data)
      ++m_data->refcount;
  }

  Image &operator=(const Image &other) {
    if (other.m_data != m_data)
      copy(other, false);
    return *this;
  }

  int width() const { return m_data ? m_data->width : 0; }
  int height() const { return m_data ? m_data->height : 0; }

  T operator()(int x, int y) const {
    checkBounds(x, y);
    return m_data->data[index(x, y)];
  }

  // Write access: a shared block is replaced by a private copy first.
  T &operator()(int x, int y) {
    checkBounds(x, y);
    if (m_data->refcount > 1) {
      ImageData<T> *own = m_data->clone();
      --m_data->refcount;
      m_data = own;
    }
    return m_data->data[index(x, y)];
  }

  // The shared block (null without one); for inspection only.
  const ImageData<T> *block() const { return m_data; }

protected:
  ImageData<T> *m_data;

private:
  // GCC cannot follow the reference count through inlined copies and warns
  // about reads of blocks that an earlier release could have freed; a block
  // is only freed by its last handle, so no such read happens.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  void release() {
    if (!m_data)
      return;
    if (m_data->refcount < 2)
      delete m_data;
    else
      --m_data->refcount;
    m_data = nullptr;
  }
#pragma GCC diagnostic pop

  void checkBounds(int x, int y) const {
    if (!m_data || !m_data->data || x < 0 || x >= m_data->width || y < 0 ||
        y >= m_data->height)
      throw OutOfBoundaryException();
  }

  long long index(int x, int y) const {
    return x + static_cast<long long>(y) * m_data->width;
  }
};

#endif
