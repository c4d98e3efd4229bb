// scene-suite: makes the recognition scene suite from the object and
// background photos of one folder.
//   scene-suite PHOTODIR OUTDIR [-objects a,b,...] [-per N] [-backgrounds N]
//               [-lookalikes N] [-scenes s,t,...]
// Each object (NAME.png, with NAME-mask.png where it has one) is pasted into
// eight of the backgrounds (*.jpg, none of which shows it) under a known
// homography: scale 0.4 to 1.5 of the photo's size (spread over the eight
// scenes), in-plane rotation up to +-20 degrees, out-of-plane tilt up to 40
// degrees, brightness and contrast +-30%, up to 30% of the object covered by
// a piece of the background, blur up to sigma 1.5, saved as JPEG quality 50.
// Every background is also saved alone (blurred and JPEG-compressed).
// With -lookalikes N, N more scenes per object hold it among four
// look-alikes (PHOTODIR/lookalikes/OBJECT-K.jpg: other parts of the photo
// the object was cut from, its own first, then other objects'), each at 0.5
// to 1 of its photo's size, and every background alone is also saved with
// four look-alikes (named like-*).
// Writes OUTDIR/objects/ (the training photos and masks), OUTDIR/scenes/ and
// OUTDIR/truth.txt, one line per scene:
//   SCENE OBJECT X0 Y0 X1 Y1 SCALE ROTATION TILT COVERED
// (box corners inclusive, in pixels; OBJECT "-" and no box for a background
// alone), and OUTDIR/placements.txt, one line per object scene: its name,
// the photo-to-scene homography row by row, the object's brightness and
// contrast factors and the scene's blur (for diagnostics, vote-dump). Every
// scene has its own fixed seed, so that a slice (-objects, -per,
// -backgrounds) holds the same scenes as the whole suite. With -scenes,
// only the named scenes of the slice are made and listed.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

const int kScenesPerObject = 8;
const float kMinScale = 0.4f, kMaxScale = 1.5f;
const float kMaxRotation = 20.0f, kMaxTilt = 40.0f;
const float kMaxLighting = 0.3f, kMaxCovered = 0.3f, kMaxBlur = 1.5f;
const int kJpegQuality = 50;
// Look-alike part: look-alikes around each object, their scale relative to
// their photo, the object's scale there; places tried per paste and the
// gap kept between pasted boxes.
const int kLookalikesPerScene = 4;
const float kMinLookalikeScale = 0.5f, kMaxLookalikeScale = 1.0f;
const int kPlaceAttempts = 50, kGap = 4;
const double kPi = 3.14159265358979323846;

// Uniform numbers from the raw generator, the same on every platform.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  double uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

using Matrix3 = std::array<double, 9>;

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 c{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return c;
}

Matrix3 inverse(const Matrix3 &m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

void apply(const Matrix3 &m, double x, double y, double &u, double &v) {
  const double w = m[6] * x + m[7] * y + m[8];
  u = (m[0] * x + m[1] * y + m[2]) / w;
  v = (m[3] * x + m[4] * y + m[5]) / w;
}

// The object plane (centred at its middle) tilted by `tilt` about the in-plane
// axis at angle `axis`, seen by a pinhole camera of focal length f, then
// turned by `rotation` in the image and moved to (tx, ty).
Matrix3 placement(double cx, double cy, double tilt, double axis, double f, double rotation,
                  double tx, double ty) {
  const double ux = std::cos(axis), uy = std::sin(axis);
  const double ct = std::cos(tilt), st = std::sin(tilt);
  // Columns 1 and 2 of the rotation about u = (ux, uy, 0) by tilt.
  const double ax = ct + (1 - ct) * ux * ux, ay = (1 - ct) * ux * uy, az = -st * uy;
  const double bx = (1 - ct) * ux * uy, by = ct + (1 - ct) * uy * uy, bz = st * ux;
  const Matrix3 centre{1, 0, -cx, 0, 1, -cy, 0, 0, 1};
  const Matrix3 camera{f * ax, f * bx, 0, f * ay, f * by, 0, az, bz, f};
  const double cr = std::cos(rotation), sr = std::sin(rotation);
  const Matrix3 turn{cr, -sr, tx, sr, cr, ty, 0, 0, 1};
  return multiply(turn, multiply(camera, centre));
}

QRgb bilinear(const QImage &img, double x, double y, bool &inside) {
  const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  inside = x0 >= 0 && y0 >= 0 && x0 + 1 < img.width() && y0 + 1 < img.height();
  if (!inside) return 0;
  const double fx = x - x0, fy = y - y0;
  const QRgb p00 = img.pixel(x0, y0), p10 = img.pixel(x0 + 1, y0), p01 = img.pixel(x0, y0 + 1),
             p11 = img.pixel(x0 + 1, y0 + 1);
  auto mix = [&](int (*ch)(QRgb)) {
    const double top = ch(p00) * (1 - fx) + ch(p10) * fx;
    const double bottom = ch(p01) * (1 - fx) + ch(p11) * fx;
    return (int)std::lround(top * (1 - fy) + bottom * fy);
  };
  return qRgb(mix(qRed), mix(qGreen), mix(qBlue));
}

int clampByte(double v) { return (int)std::lround(std::min(255.0, std::max(0.0, v))); }

// Brightness and contrast of the object's own pixels around their mean grey.
QImage relight(const QImage &img, const QImage &mask, double brightness, double contrast) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++)
      if (qGray(mask.pixel(x, y)) >= 128) sum += qGray(img.pixel(x, y)), n++;
  const double mean = n ? sum / n : 128.0;
  QImage out = img;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++) {
      const QRgb c = img.pixel(x, y);
      auto f = [&](int v) { return clampByte(brightness * (mean + contrast * (v - mean))); };
      out.setPixel(x, y, qRgb(f(qRed(c)), f(qGreen(c)), f(qBlue(c))));
    }
  return out;
}

// Separable Gaussian blur of the colour channels, the border repeated.
QImage blur(const QImage &img, double sigma) {
  if (sigma < 0.05) return img;
  const int r = (int)std::ceil(3 * sigma);
  std::vector<double> k((size_t)(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; i++) sum += k[(size_t)(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double &v : k) v /= sum;
  const int w = img.width(), h = img.height();
  std::vector<std::array<double, 3>> a((size_t)w * h), b((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const QRgb c = img.pixel(x, y);
      a[(size_t)y * w + x] = {(double)qRed(c), (double)qGreen(c), (double)qBlue(c)};
    }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      std::array<double, 3> s{0, 0, 0};
      for (int i = -r; i <= r; i++) {
        const int X = std::min(w - 1, std::max(0, x + i));
        for (int c = 0; c < 3; c++) s[c] += k[(size_t)(i + r)] * a[(size_t)y * w + X][c];
      }
      b[(size_t)y * w + x] = s;
    }
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      std::array<double, 3> s{0, 0, 0};
      for (int i = -r; i <= r; i++) {
        const int Y = std::min(h - 1, std::max(0, y + i));
        for (int c = 0; c < 3; c++) s[c] += k[(size_t)(i + r)] * b[(size_t)Y * w + x][c];
      }
      out.setPixel(x, y, qRgb(clampByte(s[0]), clampByte(s[1]), clampByte(s[2])));
    }
  return out;
}

struct Truth {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  double scale = 0, rotation = 0, tilt = 0, covered = 0;
  // Where the object photo's pixels went (photo to scene) and its lighting,
  // for diagnostics that compare the photo's regions with the scene's.
  Matrix3 photoToScene{1, 0, 0, 0, 1, 0, 0, 0, 1};
  double brightness = 1, contrast = 1;
};

bool overlaps(const Truth &a, double x0, double y0, double x1, double y1) {
  return a.x1 >= a.x0 && x0 <= a.x1 && a.x0 <= x1 && y0 <= a.y1 && a.y0 <= y1;
}

// Pastes the object into the scene; returns where it went. Its box misses
// every box of `avoid` (a few places are drawn; none fitting: nothing is
// pasted and the returned box is empty). With `cover`, a piece of the
// background is laid over one side of it.
Truth pasteObject(QImage &scene, const QImage &object, const QImage &mask, Random &rnd,
                  double scale, const std::vector<Truth> &avoid = {}, bool cover = true) {
  Truth t;
  t.scale = scale;
  t.rotation = rnd.uniform(-kMaxRotation, kMaxRotation);
  t.tilt = rnd.uniform(0, kMaxTilt);
  const double axis = rnd.uniform(0, kPi);
  const double brightness = rnd.uniform(1 - kMaxLighting, 1 + kMaxLighting);
  const double contrast = rnd.uniform(1 - kMaxLighting, 1 + kMaxLighting);
  t.brightness = brightness;
  t.contrast = contrast;

  // The object resampled to its size in the scene first, so that shrinking
  // it does not alias; the homography then only turns and tilts it.
  const int w = std::max(8, (int)std::lround(object.width() * scale));
  const int h = std::max(8, (int)std::lround(object.height() * scale));
  const QImage lit = relight(object, mask, brightness, contrast);
  const QImage o = lit.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage m = mask.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const double focal = 2.0 * std::hypot((double)w, (double)h);

  // Centre chosen so that the whole object lies inside the scene.
  Matrix3 H = placement(w / 2.0, h / 2.0, t.tilt * kPi / 180, axis, focal,
                        t.rotation * kPi / 180, 0, 0);
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
  for (const auto &c : {std::array<double, 2>{0, 0}, {(double)w, 0}, {0, (double)h},
                        {(double)w, (double)h}}) {
    double u, v;
    apply(H, c[0], c[1], u, v);
    lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u);
    lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
  }
  double tx = 0, ty = 0;
  bool free = false;
  for (int attempt = 0; attempt < kPlaceAttempts && !free; attempt++) {
    tx = rnd.uniform(2 - lo[0], scene.width() - 3 - hi[0]);
    ty = rnd.uniform(2 - lo[1], scene.height() - 3 - hi[1]);
    free = std::none_of(avoid.begin(), avoid.end(), [&](const Truth &a) {
      return overlaps(a, lo[0] + tx - kGap, lo[1] + ty - kGap, hi[0] + tx + kGap,
                      hi[1] + ty + kGap);
    });
  }
  if (!free) return t;
  H = placement(w / 2.0, h / 2.0, t.tilt * kPi / 180, axis, focal, t.rotation * kPi / 180, tx,
                ty);
  const Matrix3 back = inverse(H);
  t.photoToScene = multiply(H, Matrix3{(double)w / object.width(), 0, 0, 0,
                                       (double)h / object.height(), 0, 0, 0, 1});

  const int X0 = std::max(0, (int)std::floor(lo[0] + tx) - 1);
  const int X1 = std::min(scene.width() - 1, (int)std::ceil(hi[0] + tx) + 1);
  const int Y0 = std::max(0, (int)std::floor(lo[1] + ty) - 1);
  const int Y1 = std::min(scene.height() - 1, (int)std::ceil(hi[1] + ty) + 1);
  t.x0 = scene.width(), t.y0 = scene.height();
  std::vector<char> onObject((size_t)scene.width() * scene.height(), 0);
  for (int y = Y0; y <= Y1; y++)
    for (int x = X0; x <= X1; x++) {
      double u, v;
      apply(back, x, y, u, v);
      bool inside = false;
      const QRgb mv = bilinear(m, u, v, inside);
      if (!inside) continue;
      const double alpha = qGray(mv) / 255.0;
      if (alpha <= 0) continue;
      const QRgb c = bilinear(o, u, v, inside), s = scene.pixel(x, y);
      auto mix = [&](int a, int b) { return clampByte(alpha * a + (1 - alpha) * b); };
      scene.setPixel(x, y, qRgb(mix(qRed(c), qRed(s)), mix(qGreen(c), qGreen(s)),
                                mix(qBlue(c), qBlue(s))));
      if (alpha >= 0.5) {
        onObject[(size_t)y * scene.width() + x] = 1;
        t.x0 = std::min(t.x0, x), t.y0 = std::min(t.y0, y);
        t.x1 = std::max(t.x1, x), t.y1 = std::max(t.y1, y);
      }
    }
  if (t.x1 < t.x0 || !cover) return t;

  // A piece of the background laid over one side of the object, as wide as
  // covers the drawn share of its pixels.
  const double share = rnd.uniform(0, kMaxCovered);
  const int side = (int)rnd.uniform(0, 4) % 4;
  const int bw = t.x1 - t.x0 + 1, bh = t.y1 - t.y0 + 1;
  const bool across = side < 2;  // left or right: a vertical strip
  const int length = across ? bw : bh;
  std::vector<long> perLine((size_t)length, 0);
  long total = 0;
  for (int y = t.y0; y <= t.y1; y++)
    for (int x = t.x0; x <= t.x1; x++)
      if (onObject[(size_t)y * scene.width() + x]) {
        const int i = across ? x - t.x0 : y - t.y0;
        perLine[(size_t)(side % 2 == 0 ? i : length - 1 - i)]++;
        total++;
      }
  int depth = 0;
  long covered = 0;
  while (depth < length && covered + perLine[(size_t)depth] <= share * total)
    covered += perLine[(size_t)depth++];
  t.covered = total ? (double)covered / total : 0;
  if (depth == 0) return t;
  const int cw = across ? depth : bw, ch = across ? bh : depth;
  const int ox = side == 1 ? t.x1 - cw + 1 : t.x0, oy = side == 3 ? t.y1 - ch + 1 : t.y0;
  // The source: the same background where the object is not.
  const int sx = ox < scene.width() / 2 ? scene.width() - cw - 1 : 0;
  const int sy = oy < scene.height() / 2 ? scene.height() - ch - 1 : 0;
  const QImage piece = scene.copy(std::max(0, sx), std::max(0, sy), cw, ch);
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) scene.setPixel(ox + x, oy + y, piece.pixel(x, y));
  return t;
}

void writePlacement(FILE *file, const std::string &scene, const Truth &t, double blur) {
  std::fprintf(file, "%s", scene.c_str());
  for (double h : t.photoToScene) std::fprintf(file, " %.9g", h);
  std::fprintf(file, " %.4f %.4f %.4f\n", t.brightness, t.contrast, blur);
}

uint32_t seedOf(const std::string &a, const std::string &b) {
  uint32_t h = 2166136261u;
  for (char c : a + "/" + b) h = (h ^ (uint8_t)c) * 16777619u;
  return h;
}

std::string baseName(const QString &file) {
  return QFileInfo(file).completeBaseName().toStdString();
}

// A look-alike photo: the clutter of the same kind as one object (another
// part of the photo it was cut from), PHOTODIR/lookalikes/OBJECT-K.jpg.
struct Lookalike {
  std::string owner;
  QImage image, mask;
};

// The look-alikes to paste around `name`: its own first, then the others,
// each group in a drawn order.
std::vector<const Lookalike *> lookalikesFor(const std::vector<Lookalike> &all,
                                             const std::string &name, Random &rnd) {
  std::vector<const Lookalike *> own, others;
  for (const Lookalike &l : all) (l.owner == name ? own : others).push_back(&l);
  for (auto *group : {&own, &others})
    for (size_t i = group->size(); i > 1; i--)
      std::swap((*group)[i - 1], (*group)[(size_t)rnd.uniform(0, (double)i) % i]);
  own.insert(own.end(), others.begin(), others.end());
  if (own.size() > (size_t)kLookalikesPerScene) own.resize((size_t)kLookalikesPerScene);
  return own;
}

double drawLookalikeScale(Random &rnd) {
  return kMinLookalikeScale * std::pow(kMaxLookalikeScale / kMinLookalikeScale, rnd.uniform(0, 1));
}

// Pastes the look-alikes around the boxes already taken.
void pasteLookalikes(QImage &scene, const std::vector<const Lookalike *> &list,
                     std::vector<Truth> taken, Random &rnd) {
  for (const Lookalike *l : list) {
    const Truth t = pasteObject(scene, l->image, l->mask, rnd, drawLookalikeScale(rnd), taken,
                                false);
    if (t.x1 >= t.x0) taken.push_back(t);
  }
}

int usage() {
  std::cerr << "usage: scene-suite PHOTODIR OUTDIR [-objects a,b,...] [-per N] "
               "[-backgrounds N] [-lookalikes N] [-scenes s,t,...]"
            << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return usage();
  const QString photos = argv[1], out = argv[2];
  QStringList only, onlyScenes;
  int per = kScenesPerObject, alone = -1, likeScenes = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "-objects") only = QString(argv[i + 1]).split(',');
    else if (a == "-per") per = std::max(1, std::min(kScenesPerObject, atoi(argv[i + 1])));
    else if (a == "-backgrounds") alone = std::max(0, atoi(argv[i + 1]));
    else if (a == "-scenes") onlyScenes = QString(argv[i + 1]).split(',');
    else if (a == "-lookalikes")
      likeScenes = std::max(0, std::min(kScenesPerObject, atoi(argv[i + 1])));
    else return usage();
  }
  if (argc % 2 == 0) return usage();

  QDir dir(photos);
  QStringList backgrounds = dir.entryList({"*.jpg"}, QDir::Files, QDir::Name);
  QStringList objects;
  for (const QString &f : dir.entryList({"*.png"}, QDir::Files, QDir::Name))
    if (!f.endsWith("-mask.png")) objects << f;
  if (backgrounds.size() < kScenesPerObject || objects.isEmpty()) {
    std::cerr << "scene-suite: need object photos (*.png) and at least " << kScenesPerObject
              << " backgrounds (*.jpg) in '" << photos.toStdString() << "'" << std::endl;
    return 1;
  }
  std::vector<Lookalike> lookalikes;
  if (likeScenes > 0) {
    QDir likeDir(dir.filePath("lookalikes"));
    for (const QString &f : likeDir.entryList({"*.jpg"}, QDir::Files, QDir::Name)) {
      Lookalike l;
      l.owner = baseName(f).substr(0, baseName(f).rfind('-'));
      l.image = QImage(likeDir.filePath(f)).convertToFormat(QImage::Format_RGB32);
      if (l.image.isNull()) {
        std::cerr << "scene-suite: cannot read '" << f.toStdString() << "'" << std::endl;
        return 1;
      }
      l.mask = QImage(l.image.size(), QImage::Format_RGB32);
      l.mask.fill(Qt::white);
      lookalikes.push_back(l);
    }
    if (lookalikes.empty()) {
      std::cerr << "scene-suite: no look-alikes (lookalikes/*.jpg) in '" << photos.toStdString()
                << "'" << std::endl;
      return 1;
    }
  }
  for (const QString &name : only)
    if (!objects.contains(name + ".png")) {
      std::cerr << "scene-suite: no object '" << name.toStdString() << "'" << std::endl;
      return 1;
    }
  if (!QDir().mkpath(out + "/objects") || !QDir().mkpath(out + "/scenes")) {
    std::cerr << "scene-suite: cannot make '" << out.toStdString() << "'" << std::endl;
    return 1;
  }
  const QString truthFile = out + "/truth.txt";
  FILE *truth = std::fopen((truthFile + ".part").toLocal8Bit().constData(), "w");
  if (!truth) {
    std::cerr << "scene-suite: cannot write '" << truthFile.toStdString() << "'" << std::endl;
    return 1;
  }
  std::fprintf(truth, "# scene object x0 y0 x1 y1 scale rotation tilt covered\n");
  // Beside the truth, for diagnostics: each object scene's photo-to-scene
  // homography (row by row), the object's brightness and contrast and the
  // scene's blur.
  FILE *placements = std::fopen((out + "/placements.txt").toLocal8Bit().constData(), "w");
  if (!placements) {
    std::cerr << "scene-suite: cannot write '" << out.toStdString() << "/placements.txt'"
              << std::endl;
    return 1;
  }
  std::fprintf(placements, "# scene h11 h12 h13 h21 h22 h23 h31 h32 h33 brightness contrast blur\n");
  bool ok = true;
  auto wanted = [&](const std::string &scene) {
    return onlyScenes.isEmpty() || onlyScenes.contains(QString::fromStdString(scene));
  };
  auto save = [&](const QImage &img, const QString &file, const char *format, int quality) {
    if (!img.save(file, format, quality)) {
      std::cerr << "scene-suite: cannot write '" << file.toStdString() << "'" << std::endl;
      ok = false;
    }
  };

  for (int oi = 0; oi < objects.size() && ok; oi++) {
    const QString file = objects[oi];
    const std::string name = baseName(file);
    // A slice skips objects, but each keeps its place and its backgrounds.
    if (!only.isEmpty() && !only.contains(QString::fromStdString(name))) continue;
    QImage object(dir.filePath(file));
    if (object.isNull()) {
      std::cerr << "scene-suite: cannot read '" << file.toStdString() << "'" << std::endl;
      return 1;
    }
    object = object.convertToFormat(QImage::Format_RGB32);
    const QString maskFile = dir.filePath(QString::fromStdString(name) + "-mask.png");
    QImage mask(object.width(), object.height(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    if (QFile::exists(maskFile)) {
      mask = QImage(maskFile).convertToFormat(QImage::Format_RGB32);
      if (mask.size() != object.size()) {
        std::cerr << "scene-suite: mask of '" << name << "' is not of its size" << std::endl;
        return 1;
      }
      save(mask, out + "/objects/" + QString::fromStdString(name) + "-mask.png", "PNG", -1);
    }
    save(object, out + "/objects/" + QString::fromStdString(name) + ".png", "PNG", -1);

    // Eight backgrounds per object, a different one left out for each; the
    // scales rise over the eight scenes, each drawn in its own slot.
    for (int j = 0; j < per && ok; j++) {
      const int k = per == 1 ? 0 : (int)std::lround(j * (kScenesPerObject - 1.0) / (per - 1));
      const QString bgFile = backgrounds[(oi + 1 + k) % backgrounds.size()];
      const std::string bg = baseName(bgFile);
      if (!wanted(name + "-" + bg + ".jpg")) continue;
      Random rnd(seedOf(name, bg));
      const double slot = (k + rnd.uniform(0, 1)) / kScenesPerObject;
      const double scale = kMinScale * std::pow(kMaxScale / kMinScale, slot);
      QImage scene = QImage(dir.filePath(bgFile)).convertToFormat(QImage::Format_RGB32);
      if (scene.isNull()) {
        std::cerr << "scene-suite: cannot read '" << bgFile.toStdString() << "'" << std::endl;
        return 1;
      }
      const Truth t = pasteObject(scene, object, mask, rnd, scale);
      const double sigma = rnd.uniform(0, kMaxBlur);
      scene = blur(scene, sigma);
      const std::string sceneName = name + "-" + bg + ".jpg";
      save(scene, out + "/scenes/" + QString::fromStdString(sceneName), "JPEG", kJpegQuality);
      writePlacement(placements, sceneName, t, sigma);
      std::fprintf(truth, "%s %s %d %d %d %d %.3f %.1f %.1f %.3f\n", sceneName.c_str(),
                   name.c_str(), t.x0, t.y0, t.x1, t.y1, t.scale, t.rotation, t.tilt, t.covered);
    }
    // The look-alike part: the object among look-alikes, on other
    // backgrounds than its plain scenes where there are enough.
    for (int j = 0; j < likeScenes && ok; j++) {
      const QString bgFile = backgrounds[(oi + 2 + 2 * j) % backgrounds.size()];
      const std::string bg = baseName(bgFile);
      if (!wanted("like-" + name + "-" + bg + ".jpg")) continue;
      Random rnd(seedOf("like-" + name, bg));
      QImage scene = QImage(dir.filePath(bgFile)).convertToFormat(QImage::Format_RGB32);
      if (scene.isNull()) {
        std::cerr << "scene-suite: cannot read '" << bgFile.toStdString() << "'" << std::endl;
        return 1;
      }
      const Truth t = pasteObject(scene, object, mask, rnd, drawLookalikeScale(rnd));
      pasteLookalikes(scene, lookalikesFor(lookalikes, name, rnd), {t}, rnd);
      const double sigma = rnd.uniform(0, kMaxBlur);
      scene = blur(scene, sigma);
      const std::string sceneName = "like-" + name + "-" + bg + ".jpg";
      save(scene, out + "/scenes/" + QString::fromStdString(sceneName), "JPEG", kJpegQuality);
      writePlacement(placements, sceneName, t, sigma);
      std::fprintf(truth, "%s %s %d %d %d %d %.3f %.1f %.1f %.3f\n", sceneName.c_str(),
                   name.c_str(), t.x0, t.y0, t.x1, t.y1, t.scale, t.rotation, t.tilt, t.covered);
    }
  }
  const int nAlone = alone < 0 ? backgrounds.size() : std::min(alone, (int)backgrounds.size());
  for (int b = 0; b < nAlone && ok; b++) {
    const std::string bg = baseName(backgrounds[b]);
    if (!wanted("none-" + bg + ".jpg")) continue;
    Random rnd(seedOf("-", bg));
    QImage scene = QImage(dir.filePath(backgrounds[b])).convertToFormat(QImage::Format_RGB32);
    if (scene.isNull()) {
      std::cerr << "scene-suite: cannot read '" << bg << "'" << std::endl;
      return 1;
    }
    scene = blur(scene, rnd.uniform(0, kMaxBlur));
    const std::string sceneName = "none-" + bg + ".jpg";
    save(scene, out + "/scenes/" + QString::fromStdString(sceneName), "JPEG", kJpegQuality);
    std::fprintf(truth, "%s -\n", sceneName.c_str());
  }
  // Look-alikes alone, on the same backgrounds.
  for (int b = 0; b < (likeScenes > 0 ? nAlone : 0) && ok; b++) {
    const std::string bg = baseName(backgrounds[b]);
    if (!wanted("like-none-" + bg + ".jpg")) continue;
    Random rnd(seedOf("like-", bg));
    QImage scene = QImage(dir.filePath(backgrounds[b])).convertToFormat(QImage::Format_RGB32);
    pasteLookalikes(scene, lookalikesFor(lookalikes, "-", rnd), {}, rnd);
    scene = blur(scene, rnd.uniform(0, kMaxBlur));
    const std::string sceneName = "like-none-" + bg + ".jpg";
    save(scene, out + "/scenes/" + QString::fromStdString(sceneName), "JPEG", kJpegQuality);
    std::fprintf(truth, "%s -\n", sceneName.c_str());
  }
  ok = std::fclose(truth) == 0 && ok;
  ok = std::fclose(placements) == 0 && ok;
  if (!ok) return 1;
  QFile::remove(truthFile);
  if (!QFile::rename(truthFile + ".part", truthFile)) {
    std::cerr << "scene-suite: cannot write '" << truthFile.toStdString() << "'" << std::endl;
    return 1;
  }
  return 0;
}
