#include "recognition/outside/io/imageReading.h"

#include <QFile>
#include <QImageReader>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "recognition/outside/io/fileNames.h"

namespace {

bool tooLarge(const QSize &size) {
  return (long long)size.width() * (long long)size.height() > kMaxImagePixels;
}

std::string tooLargeMessage(const QString &fileName, const QSize &size) {
  return "Image '" + localName(fileName) + "' too large: " + std::to_string(size.width()) +
         " x " + std::to_string(size.height()) + " pixels (at most " +
         std::to_string(kMaxImagePixels) + ")";
}

bool hasPngSignature(QIODevice &file) {
  static const char png[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  const QByteArray head = file.peek(sizeof png);
  return head.size() == sizeof png && std::memcmp(head.constData(), png, sizeof png) == 0;
}

// The image file opened by its bytes: a name that is not in the locale's
// encoding opens too, and a FIFO or device is never opened for a read that
// would wait. False when it is no regular file or cannot be opened.
bool openImageFile(const QString &fileName, QFile &file) {
  const int fd = openRegularFile(localName(fileName));
  if (fd < 0) return false;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    close(fd);
    return false;
  }
  return true;
}

// Collects the warnings that the image decoders print in this thread while
// it lives (several images may be read at once, each in its own thread);
// other messages, and those of other threads, go on to the handler that was
// there. The handler is installed once for the process and stays.
class DecoderWarnings {
 public:
  DecoderWarnings() : m_savedCollecting(t_collecting) {
    static std::once_flag installed;
    std::call_once(installed, [] { s_previous = qInstallMessageHandler(&DecoderWarnings::handle); });
    t_first.clear();
    t_outOfMemory = false;
    t_collecting = true;
  }
  ~DecoderWarnings() { t_collecting = m_savedCollecting; }
  std::string first() const { return t_first; }
  // Whether Qt could not allocate an image meanwhile.
  bool outOfMemory() const { return t_outOfMemory; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtWarningMsg && t_collecting) {
      if (text.contains(QLatin1String("out of memory"))) t_outOfMemory = true;
      try {
        if (t_first.empty()) t_first = text.trimmed().toStdString();
      } catch (const std::bad_alloc &) {
        t_outOfMemory = true;  // nothing may leave a message handler
      }
      return;
    }
    if (s_previous)
      s_previous(type, context, text);
    else  // as Qt's own handler prints it
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
  bool m_savedCollecting;
  static QtMessageHandler s_previous;
  static thread_local bool t_collecting;
  static thread_local bool t_outOfMemory;
  static thread_local std::string t_first;
};
QtMessageHandler DecoderWarnings::s_previous = nullptr;
thread_local bool DecoderWarnings::t_collecting = false;
thread_local bool DecoderWarnings::t_outOfMemory = false;
thread_local std::string DecoderWarnings::t_first;

}  // namespace

QSize imageFileSize(const QString &fileName) {
  QFile file;
  if (!openImageFile(fileName, file)) return QSize();
  QImageReader reader(&file);
  return reader.size();
}

namespace {

bool readImageFileNow(const QString &fileName, QImage &image, std::string &error);

// The read started ahead, and whether it was taken.
struct ReadAhead {
  QString fileName;
  std::thread reader;
  bool read = false, taken = false;
  QImage image;
  std::string error;
  std::exception_ptr failure;  // what the read threw (out of memory)
};
std::mutex g_aheadLock;
ReadAhead *g_ahead = nullptr;

}  // namespace

ImageReadAhead::ImageReadAhead(const QString &fileName) {
  std::lock_guard<std::mutex> lock(g_aheadLock);
  if (g_ahead) return;
  std::unique_ptr<ReadAhead> ahead(new ReadAhead);
  ahead->fileName = fileName;
  ReadAhead *a = ahead.get();
  try {
    a->reader = std::thread([a] {
      try {
        a->read = readImageFileNow(a->fileName, a->image, a->error);
      } catch (...) {
        a->failure = std::current_exception();  // thrown again to the one who takes it
      }
    });
  } catch (const std::system_error &) {
    return;  // no thread to spare: the file is read when it is asked for
  }
  g_ahead = ahead.release();
  m_started = true;
}

ImageReadAhead::~ImageReadAhead() {
  std::lock_guard<std::mutex> lock(g_aheadLock);
  if (!m_started || !g_ahead) return;
  if (g_ahead->reader.joinable()) g_ahead->reader.join();
  delete g_ahead;
  g_ahead = nullptr;
}

bool readImageFile(const QString &fileName, QImage &image, std::string &error) {
  {
    std::lock_guard<std::mutex> lock(g_aheadLock);
    if (g_ahead && !g_ahead->taken && g_ahead->fileName == fileName) {
      g_ahead->taken = true;
      if (g_ahead->reader.joinable()) g_ahead->reader.join();
      if (g_ahead->failure) std::rethrow_exception(g_ahead->failure);
      if (g_ahead->read)
        image = g_ahead->image;
      else
        error = g_ahead->error;
      g_ahead->image = QImage();
      return g_ahead->read;
    }
  }
  return readImageFileNow(fileName, image, error);
}

bool peekImageReadAhead(const QString &fileName, QImage &image) {
  std::lock_guard<std::mutex> lock(g_aheadLock);
  if (!g_ahead || g_ahead->taken || g_ahead->fileName != fileName) return false;
  if (g_ahead->reader.joinable()) g_ahead->reader.join();
  if (g_ahead->read) image = g_ahead->image;
  return g_ahead->read;
}

namespace {

// An image of 32-bit pixels in a block of the program's heap, for Qt's PNG
// reader to decode into (a null image when there is no memory for it).
QImage heapImage(const QSize &size, QImage::Format format) {
  const size_t stride = 4 * (size_t)size.width();
  uchar *const bits = new (std::nothrow) uchar[stride * size.height()];
  if (!bits) return QImage();
  QImage image(bits, size.width(), size.height(), (qsizetype)stride, format,
               [](void *block) { delete[] static_cast<uchar *>(block); }, bits);
  if (image.isNull()) delete[] bits;
  return image;
}

bool readImageFileNow(const QString &fileName, QImage &image, std::string &error) {
  const std::string name = localName(fileName);
  QFile file;
  if (!openImageFile(fileName, file)) {
    error = "Couldn't read image '" + name + "'";
    return false;
  }
  // A file that starts as PNG files do goes to Qt's own PNG reader at once:
  // finding the reader by the file's content first loads every image format
  // plugin, which takes longer than decoding a small photo.
  QImageReader reader(&file);
  if (hasPngSignature(file)) {
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
  }
  const QSize announced = reader.size();
  if (announced.isValid() && tooLarge(announced)) {
    error = tooLargeMessage(fileName, announced);
    return false;
  }
  const QByteArray format = reader.format();  // known before reading, not after
  QImage read;
  // Qt's PNG reader decodes into the image it is given when that has the
  // size and format it reads: one in the program's heap.
  if (format == "png" && announced.isValid()) {
    const QImage::Format decoded = reader.imageFormat();
    if (decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32)
      read = heapImage(announced, decoded);
  }
  std::string warning;
  bool decoded;
  {
    DecoderWarnings warnings;
    decoded = reader.read(&read) && !read.isNull();
    // Qt gives up on an image it has no memory for as on a damaged file.
    if (!decoded && warnings.outOfMemory()) throw std::bad_alloc();
    warning = warnings.first();
  }
  // Qt's JPEG reader fills a cut or damaged file up with grey and only
  // warns: such an image is refused like a cut PNG.
  if (decoded && !warning.empty() && format == "jpeg") {
    error = "Couldn't read image '" + name + "' (" + warning + ")";
    return false;
  }
  if (!decoded) {
    error = "Couldn't read image '" + name + "'";
    return false;
  }
  if (tooLarge(read.size())) {
    error = tooLargeMessage(fileName, read.size());
    return false;
  }
  image = read;
  return true;
}

}  // namespace
