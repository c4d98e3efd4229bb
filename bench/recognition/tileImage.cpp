// tile-image: an image repeated side by side and row under row up to a given
// size (the last column and row cut), for the benches that need a scene with
// many copies of its objects.
//   tile-image IN OUT WIDTH HEIGHT
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdlib>
#include <iostream>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::cerr << "usage: tile-image IN OUT WIDTH HEIGHT" << std::endl;
    return 2;
  }
  const QImage in(QString::fromLocal8Bit(argv[1]));
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  if (in.isNull() || w <= 0 || h <= 0) {
    std::cerr << "tile-image: cannot read " << argv[1] << " or bad size" << std::endl;
    return 2;
  }
  QImage out(w, h, in.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QPainter painter(&out);
  for (int y = 0; y < h; y += in.height())
    for (int x = 0; x < w; x += in.width()) painter.drawImage(x, y, in);
  painter.end();
  if (!out.save(QString::fromLocal8Bit(argv[2]))) {
    std::cerr << "tile-image: cannot write " << argv[2] << std::endl;
    return 2;
  }
  return 0;
}
