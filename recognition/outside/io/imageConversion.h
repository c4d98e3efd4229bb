#ifndef RECOGNITION_OUTSIDE_IMAGECONVERSION_H
#define RECOGNITION_OUTSIDE_IMAGECONVERSION_H

// Pixel format conversion that runs in the calling thread only.
//
// QImage::convertToFormat splits an image of more than 128 kB into slices
// that threads of Qt's global pool convert while the caller waits for all of
// them. A pool thread the system refuses to start (no address space left for
// its stack under a memory limit) leaves its slice undone and the caller
// waiting forever. Here the image is handed to Qt in slices of rows small
// enough that Qt converts each one itself, in the calling thread: the same
// conversion, pixel for pixel.

#include <QImage>

// Bytes of the source handed to Qt at a time: below the size Qt splits.
const qsizetype kConversionSliceBytes = 64 * 1024;

// The image in the given format (the image itself when it has it already).
// The format has at least 8 bits per pixel and no colour table. A null
// image when there is no memory for the result, as with convertToFormat.
QImage convertedHere(const QImage &image, QImage::Format format);

#endif
