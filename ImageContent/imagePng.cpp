// PNG reading and writing through libpng. Every PNG a user may have reads as
// grey or RGB bytes: low bit depths are expanded to 8 bits, 16-bit samples
// stripped to 8, palettes expanded to RGB and alpha dropped.
//
// libpng reports errors by longjmp back to the setjmp point, so the functions
// holding a setjmp keep no object with a destructor, and locals changed after
// setjmp are volatile.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "ImageContent/imageContent.h"
#include "ImageContent/planes.h"
#include "ImageContent/report.h"

// Fills this image from a PNG file as grey bytes (type 1) or colour bytes (type 5). On any libpng
// failure it leaves an empty image with sizes 0 and reports the file. The signature is read and
// checked again because the file is opened anew here.
void ImageContent::readPNG(const char *name) {
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return;
  unsigned char head[PNG_BYTES_TO_CHECK];
  if (fread(head, 1, PNG_BYTES_TO_CHECK, f) != PNG_BYTES_TO_CHECK ||
      png_sig_cmp(head, 0, PNG_BYTES_TO_CHECK) != 0) {
    fclose(f);
    return;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    fclose(f);
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fclose(f);
    return;
  }
  // Volatile because both are set after setjmp and must still hold their values when libpng jumps
  // back. A failure before allocation deletes null pointers, which does nothing.
  unsigned char *volatile interleaved = nullptr;
  png_bytep *volatile rows = nullptr;
  // Non-zero only when libpng's error path jumps back here. The one cleanup frees the libpng
  // state, the file, both buffers and any planes that initUChar or init3UChar had made.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    delete[] interleaved;
    delete[] rows;
    freePlanes();
    x_size = y_size = tsize = 0;
    reportErr() << "unable to decode PNG file " << name << std::endl;
    return;
  }
  png_init_io(png, f);
  // The four signature bytes were already consumed by fread, so libpng must not expect them again.
  png_set_sig_bytes(png, PNG_BYTES_TO_CHECK);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  int colorType = png_get_color_type(png, info);
  // Only a report: the transforms below turn palette and alpha images into grey or RGB bytes.
  if (colorType != PNG_COLOR_TYPE_GRAY && colorType != PNG_COLOR_TYPE_RGB)
    reportOut() << "Attention! strange color type " << colorType << std::endl;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_strip_alpha(png);
  // Makes png_read_image deliver whole rows even for interlaced files.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  int channels = png_get_channels(png, info);
  // After the transforms each row must be exactly width * channels bytes, because rows are decoded
  // straight into planes or buffers of that width. The pixel count must also fit the 32-bit tsize.
  // png_error never returns: it jumps to the handler above.
  if ((channels != 1 && channels != 3) || (uint64_t)width * height > UINT32_MAX ||
      png_get_rowbytes(png, info) != (size_t)width * channels) {
    reportOut() << "unreadable PNG layout in " << name << std::endl;
    png_error(png, "unsupported layout");
  }
  // A bad_alloc from the allocations is turned into a libpng error, so that the setjmp handler
  // stays the single cleanup path.
  try {
    if (channels == 1) {
      initUChar(height, width);
      // bel holds one pointer per row of width bytes, which is exactly the row layout libpng
      // writes.
      png_read_image(png, bel);
    } else {
      init3UChar(height, width);
      size_t rowBytes = (size_t)width * 3;
      // Colour is decoded interleaved and then split. For width 2, a row R0 G0 B0 R1 G1 B1 gives
      // red[0] = R0 and red[1] = R1.
      interleaved = new unsigned char[rowBytes * height];
      rows = new png_bytep[height];
      for (png_uint_32 r = 0; r < height; r++) rows[r] = interleaved + rowBytes * r;
      png_read_image(png, rows);
      unsigned char *red = belr[0], *green = belg[0], *blue = belb[0];
      for (size_t i = 0; i < tsize; i++) {
        red[i] = interleaved[3 * i];
        green[i] = interleaved[3 * i + 1];
        blue[i] = interleaved[3 * i + 2];
      }
    }
  } catch (const std::bad_alloc &) {
    reportErr() << "not enough memory for image " << name << std::endl;
    png_error(png, "out of memory");
  }
  // Reads on to the end of the file; chunks after the image data are not kept, because no info
  // struct is passed.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  delete[] interleaved;
  delete[] rows;
}

namespace {
// Encodes rows of 8-bit samples into an open file. False when libpng fails
// (a write error included); the file then holds a partial image.
bool encodePng(FILE *f, uint width, uint height, int colorType, png_bytep *rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    reportOut() << "png_create_write_struct error...  " << std::endl;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    reportOut() << "png_create_info_struct error...  " << std::endl;
    return false;
  }
  // No object with a destructor lives in this frame, so the longjmp can skip past it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    reportOut() << "setjmp error...  " << std::endl;
    return false;
  }
  png_init_io(png, f);
  // Always 8 bits per sample and no interlacing, which matches the byte planes that are passed in.
  png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

int ImageContent::writePNG(const char *name) {
  if (buftype == kEmpty) return ERROR;
  if (name == nullptr) name = "";
  if (x_size == 0 || y_size == 0) {
    reportErr() << "cannot write an image of size " << x_size << " x " << y_size << " to " << name
              << std::endl;
    return ERROR;
  }
  // A float image gains its byte copy here (type 3 or 12). Every path that opens the file removes
  // that copy again before returning.
  makeByteCopyForWriting();
  bool grey = buftype == kGreyBytes || buftype == kGreyFloatsWithBytes;
  bool colour = buftype == kColourBytes || buftype == kColourFloatsWithBytes;
  if (!grey && !colour) return ERROR;  // float2char has reported the type
  FILE *f = fopen(name, "wb");
  if (f == nullptr) {
    reportErr() << "Enable to open " << name << std::endl;
    dropByteCopyAfterWriting();
    return ERROR;
  }
  bool encoded;
  if (grey) {
    encoded = encodePng(f, x_size, y_size, PNG_COLOR_TYPE_GRAY, bel);
  } else {
    // PNG RGB rows are interleaved, so the three planes are merged into a single block before
    // encoding.
    size_t rowBytes = (size_t)x_size * 3;
    unsigned char *interleaved = new unsigned char[rowBytes * y_size];
    png_bytep *rows = new png_bytep[y_size];
    for (uint r = 0; r < y_size; r++) rows[r] = interleaved + rowBytes * r;
    const unsigned char *red = belr[0], *green = belg[0], *blue = belb[0];
    for (size_t i = 0; i < tsize; i++) {
      interleaved[3 * i] = red[i];
      interleaved[3 * i + 1] = green[i];
      interleaved[3 * i + 2] = blue[i];
    }
    encoded = encodePng(f, x_size, y_size, PNG_COLOR_TYPE_RGB, rows);
    delete[] interleaved;
    delete[] rows;
  }
  // Removed before the close, so a float image is back at type 2 or 8 whether or not encoding
  // succeeded.
  dropByteCopyAfterWriting();
  // A failing fclose also counts as an error, since buffered bytes may not have reached the file.
  if (fclose(f) != 0 || !encoded) {
    reportErr() << "error while writing " << name << std::endl;
    return ERROR;
  }
  return 0;
}
