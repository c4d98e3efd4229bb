// fish-scene: the fixture of the recognition tests and demo. It scales the
// fish photo to 160x120 with its mask (the white background flood-filled
// from the border) and pastes copies of it, through the mask, into a scene:
//   fish-scene FISH SCENE OUTDIR [copies]
// writes OUTDIR/fish.png, OUTDIR/fish-mask.png and OUTDIR/scene.png.
// copies: "two" (default: x0.8 centred at (160,130) and x1.4 at (440,310)),
// "mirror" (one mirrored copy, x1.0 centred at (320,240)) or "none".
#include <QColor>
#include <QImage>
#include <QString>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Object pixels 255, background 0: near-white pixels reachable from the
// border through near-white pixels are background.
QImage floodMask(const QImage &img) {
  const int w = img.width(), h = img.height();
  QImage mask(w, h, QImage::Format_Grayscale8);
  mask.fill(255);
  auto white = [&](int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) >= 235 && qGreen(c) >= 235 && qBlue(c) >= 235;
  };
  std::vector<bool> seen((size_t)w * h, false);
  std::vector<std::pair<int, int>> stack;
  auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || seen[(size_t)y * w + x] || !white(x, y)) return;
    seen[(size_t)y * w + x] = true;
    stack.push_back({x, y});
  };
  for (int x = 0; x < w; x++) push(x, 0), push(x, h - 1);
  for (int y = 0; y < h; y++) push(0, y), push(w - 1, y);
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    mask.setPixel(x, y, qRgb(0, 0, 0));
    push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
  }
  return mask;
}

// Pastes the object scaled by s, centred at (cx, cy), where its mask is set.
void paste(QImage &scene, const QImage &object, const QImage &mask, float s, int cx, int cy,
           bool mirrored) {
  const int w = (int)(object.width() * s + 0.5f), h = (int)(object.height() * s + 0.5f);
  QImage o = object.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage m = mask.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (mirrored) {
    o = o.mirrored(true, false);
    m = m.mirrored(true, false);
  }
  const int x0 = cx - w / 2, y0 = cy - h / 2;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const int X = x0 + x, Y = y0 + y;
      if (X < 0 || Y < 0 || X >= scene.width() || Y >= scene.height()) continue;
      if (qGray(m.pixel(x, y)) >= 128) scene.setPixel(X, Y, o.pixel(x, y));
    }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::cerr << "usage: fish-scene FISH SCENE OUTDIR [two|mirror|none]" << std::endl;
    return 1;
  }
  const std::string copies = argc > 4 ? argv[4] : "two";
  QImage fish(argv[1]), scene(argv[2]);
  if (fish.isNull() || scene.isNull()) {
    std::cerr << "fish-scene: cannot read the fish or the scene" << std::endl;
    return 1;
  }
  fish = fish.convertToFormat(QImage::Format_RGB32)
             .scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scene = scene.convertToFormat(QImage::Format_RGB32);
  const QImage mask = floodMask(fish);
  if (copies == "two") {
    paste(scene, fish, mask, 0.8f, 160, 130, false);
    paste(scene, fish, mask, 1.4f, 440, 310, false);
  } else if (copies == "mirror") {
    paste(scene, fish, mask, 1.0f, 320, 240, true);
  } else if (copies != "none") {
    std::cerr << "fish-scene: unknown copies '" << copies << "'" << std::endl;
    return 1;
  }
  const QString dir = QString::fromLocal8Bit(argv[3]) + "/";
  if (!fish.save(dir + "fish.png") || !mask.save(dir + "fish-mask.png") ||
      !scene.save(dir + "scene.png")) {
    std::cerr << "fish-scene: cannot write into " << argv[3] << std::endl;
    return 1;
  }
  return 0;
}
