#ifndef RECOGNITION_OUTSIDE_IMAGEREADING_H
#define RECOGNITION_OUTSIDE_IMAGEREADING_H

// The one image reader of revovav and make-detector, so that a detector can
// be learnt from every photo it can be tested on: every format Qt reads
// (PNG, JPEG, PGM/PPM, BMP, ...).

#include <QImage>
#include <QSize>
#include <QString>
#include <string>

// Largest image processed, in pixels: the grey planes, feature scales and
// voting spaces of a larger one take more memory than a run can hold.
const long long kMaxImagePixels = 50000000;

// The image's size from its header, without decoding it; an invalid size
// when the header cannot be read.
QSize imageFileSize(const QString &fileName);

// Reads the image. False with the error "Couldn't read image 'NAME'" when it
// cannot be read, or "Image 'NAME' too large: W x H pixels (at most N)" when
// its header announces more than kMaxImagePixels (refused before decoding).
bool readImageFile(const QString &fileName, QImage &image, std::string &error);

// Reads an image file ahead, in a thread of its own, while the program does
// other work (revovav loads its detectors): the next readImageFile of the
// same name takes the outcome, message included, instead of reading the
// file again. At most one at a time; destroyed, it waits for its read.
class ImageReadAhead {
 public:
  explicit ImageReadAhead(const QString &fileName);
  ~ImageReadAhead();
  ImageReadAhead(const ImageReadAhead &) = delete;
  ImageReadAhead &operator=(const ImageReadAhead &) = delete;

 private:
  bool m_started = false;  // false while another read ahead was under way
};

// The image read ahead under that name, waited for and left for
// readImageFile to take: false when no such read is under way, it was
// taken already, or the image could not be read.
bool peekImageReadAhead(const QString &fileName, QImage &image);

#endif
