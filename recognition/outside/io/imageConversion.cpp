/*
 * Converts an image's pixel format in bands of rows, each below the size at which Qt would split
 * work across threads. Each converted band is copied into a result allocated up front, then the
 * source's metadata is carried over.
 */
#include "recognition/outside/io/imageConversion.h"

#include <QColorSpace>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

QImage convertedHere(const QImage &image, QImage::Format format) {
  if (image.isNull() || image.format() == format) return image;
  QImage out(image.size(), format);
  if (out.isNull()) return QImage();
  const qsizetype stride = image.bytesPerLine();
  // For example, a stride of 4000 bytes gives 65536 / 4000 = 16 rows per band, and a stride above
  // 64 kB gives one row.
  const int rows = (int)std::max<qsizetype>(1, kConversionSliceBytes / stride);
  const size_t rowBytes = (size_t)out.width() * (out.depth() / 8);
  for (int y = 0; y < image.height(); y += rows) {
    const int n = std::min(rows, image.height() - y);
    // The band wraps the source's rows without copying them. An indexed source needs its colour
    // table attached, or the band cannot be converted.
    QImage slice(image.constScanLine(y), image.width(), n, stride, image.format());
    if (!image.colorTable().isEmpty()) slice.setColorTable(image.colorTable());
    const QImage converted = slice.convertToFormat(format);
    if (slice.isNull() || converted.isNull()) return QImage();
    for (int r = 0; r < n; r++) std::memcpy(out.scanLine(y + r), converted.constScanLine(r), rowBytes);
  }
  out.setDotsPerMeterX(image.dotsPerMeterX());
  out.setDotsPerMeterY(image.dotsPerMeterY());
  out.setOffset(image.offset());
  out.setDevicePixelRatio(image.devicePixelRatio());
  out.setColorSpace(image.colorSpace());
  for (const QString &key : image.textKeys()) out.setText(key, image.text(key));
  return out;
}
