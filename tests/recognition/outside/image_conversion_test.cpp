#include "recognition/outside/io/imageConversion.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QSemaphore>
#include <QThreadPool>
#include <QVector>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// An image of the format whose pixels vary with the position, with a colour
// table for the indexed formats.
QImage patterned(int w, int h, QImage::Format format) {
  QImage colour(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; y++) {
    QRgb *line = reinterpret_cast<QRgb *>(colour.scanLine(y));
    for (int x = 0; x < w; x++)
      line[x] = qRgba((x * 7 + y) & 255, (x * y) % 251, (y * 5 + x / 3) & 255, (x + y * 3) & 255);
  }
  if (format == QImage::Format_Indexed8) {
    QImage indexed(w, h, format);
    QVector<QRgb> table;
    for (int i = 0; i < 256; i++) table.push_back(qRgba(i, 255 - i, (i * 3) & 255, 255 - i / 2));
    indexed.setColorTable(table);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) indexed.scanLine(y)[x] = (uchar)((x * 3 + y * 11) & 255);
    return indexed;
  }
  return colour.convertToFormat(format);
}

bool samePixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  const size_t rowBytes = (size_t)a.width() * (a.depth() / 8);
  for (int y = 0; y < a.height(); y++)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
  return true;
}

// Pixel for pixel what Qt's own conversion gives, for images that Qt converts
// whole and ones it would split, rows wider than a slice among them.
TEST(ConvertedHere, GivesQtsPixels) {
  const QImage::Format sources[] = {
      QImage::Format_Grayscale8, QImage::Format_Indexed8,  QImage::Format_RGB888,
      QImage::Format_ARGB32,     QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16,
      QImage::Format_Mono,       QImage::Format_Grayscale16,         QImage::Format_RGBA64};
  const QSize sizes[] = {{1, 1}, {37, 5}, {800, 600}, {20000, 3}, {1, 70000}};
  for (QImage::Format source : sources)
    for (const QSize &size : sizes)
      for (QImage::Format target : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        SCOPED_TRACE(testing::Message() << "from " << source << " to " << target << ", "
                                        << size.width() << " x " << size.height());
        QImage image = patterned(size.width(), size.height(), source);
        image.setDotsPerMeterX(2835);
        image.setText("Title", "pattern");
        const QImage here = convertedHere(image, target);
        EXPECT_TRUE(samePixels(here, image.convertToFormat(target)));
        EXPECT_EQ(here.dotsPerMeterX(), 2835);
        EXPECT_EQ(here.text("Title"), "pattern");
      }
}

// While the only thread of Qt's pool is held, a large conversion still
// finishes: it never waits on the pool. (Held for at most ten seconds, so
// that a conversion that did wait ends and fails the test.)
TEST(ConvertedHere, NeverWaitsOnQtsThreadPool) {
  const QImage grey = patterned(2000, 1500, QImage::Format_Grayscale8);
  const QImage expected = grey.convertToFormat(QImage::Format_RGB32);
  QThreadPool *pool = QThreadPool::globalInstance();
  const int savedMax = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  QSemaphore held, converted;
  std::atomic<bool> letGo{false};
  pool->start([&held] { held.acquire(); });
  std::thread watch([&] {
    if (!converted.tryAcquire(1, 10000)) letGo = true;
    held.release();
  });
  const QImage rgb = convertedHere(grey, QImage::Format_RGB32);
  const bool finishedWhileHeld = !letGo;
  converted.release();
  watch.join();
  pool->waitForDone();
  pool->setMaxThreadCount(savedMax);
  EXPECT_TRUE(finishedWhileHeld);
  EXPECT_TRUE(samePixels(rgb, expected));
}

TEST(ConvertedHere, KeepsAnImageOfTheFormatAndANullImage) {
  const QImage rgb = patterned(64, 64, QImage::Format_RGB32);
  EXPECT_EQ(convertedHere(rgb, QImage::Format_RGB32).constBits(), rgb.constBits());
  EXPECT_TRUE(convertedHere(QImage(), QImage::Format_RGB32).isNull());
}

}  // namespace
