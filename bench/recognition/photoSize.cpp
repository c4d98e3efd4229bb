// photo-size: a photo scaled to a given size in megapixels, for the speed
// benches of make-detector and revovav.
//   photo-size IN OUT MEGAPIXELS [CROP]
// CROP (0 < CROP <= 1, default 1) first keeps that share of the width and
// height around the photo's centre; the result keeps the aspect ratio of what
// is kept and is scaled smoothly (up or down) to about MEGAPIXELS.
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <iostream>

int main(int argc, char **argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: photo-size IN OUT MEGAPIXELS [CROP]" << std::endl;
    return 2;
  }
  QImage in(QString::fromLocal8Bit(argv[1]));
  const double mp = std::atof(argv[3]);
  const double crop = argc == 5 ? std::atof(argv[4]) : 1.0;
  if (in.isNull() || !(mp > 0) || !(crop > 0 && crop <= 1)) {
    std::cerr << "photo-size: cannot read " << argv[1] << " or bad size" << std::endl;
    return 2;
  }
  const int cw = std::max(1, (int)std::lround(in.width() * crop));
  const int ch = std::max(1, (int)std::lround(in.height() * crop));
  const QImage kept = in.copy((in.width() - cw) / 2, (in.height() - ch) / 2, cw, ch);
  const double factor = std::sqrt(mp * 1e6 / ((double)cw * ch));
  const int w = std::max(1, (int)std::lround(cw * factor));
  const int h = std::max(1, (int)std::lround(ch * factor));
  const QImage out = kept.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (!out.save(QString::fromLocal8Bit(argv[2]))) {
    std::cerr << "photo-size: cannot write " << argv[2] << std::endl;
    return 2;
  }
  return 0;
}
