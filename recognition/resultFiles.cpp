/*
 * Reads and writes the program's result files. Text input is parsed in the classic locale, and its
 * header counts are checked against the file's byte length before anything is allocated, so a
 * header claiming more numbers than the file can hold is refused. Text output uses the same
 * locale, with non-finite values written as 0. Image and MAT outputs go through writeOutput or
 * OutputSet, which hand a path to a callback that does the writing.
 */
#include "recognition/resultFiles.h"

#include "programFrame/outputFiles.h"
#include "ImageContent/report.h"
#include "recognition/matWriter.h"
#include "recognition/outside/widgets/fileDialogs.h"

#include <QImage>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <zlib.h>
#include "recognition/outside/io/fileNames.h"

namespace ResultFiles {

namespace {

// No NaN or infinity goes into a result file: such a value is written as 0.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The classic locale writes numbers with a point as decimal separator and no digit grouping,
// whatever the global locale is.
std::ostringstream classicStream() {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  return s;
}

std::istream &classic(std::istream &s) {
  s.imbue(std::locale::classic());
  return s;
}

long long fileSize(const std::string &sFileName) {
  std::ifstream f(sFileName.c_str(), std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg the byte count; a file that cannot be opened counts as 0 bytes,
  // so any positive count then fails fitsInFile.
  return f ? static_cast<long long>(f.tellg()) : 0;
}

// True when count whitespace-separated numbers fit into a file of that size
// (each takes at least one character and all but the last a separator).
bool fitsInFile(double count, long long size) {
  // Three numbers need at least 5 characters, as in "1 2 3"; a count of 0 always fits. The count
  // is a double, so w x h cannot overflow.
  return count <= 0 || 2.0 * count - 1.0 <= static_cast<double>(size);
}

// A count read as a real number and rounded down; false for a missing,
// negative or non-finite one.
bool readCount(std::istream &in, long long &count) {
  double v;
  if (!(in >> v) || !std::isfinite(v) || v < 0) return false;
  count = static_cast<long long>(std::floor(v));
  return true;
}

void refuseSize(const char *function, const std::string &sFileName) {
  reportErr() << "Error in REDEvad::" << function << "(): invalid size in file '" << sFileName
              << "'." << std::endl;
}

// Writes the box of mask's values above 0 as "<name>", "<name>_xmn" and
// "<name>_ymn"; an all-empty mask gives a 0 x 0 matrix and offsets 0.
void writeMask(MATWriter &writer, const std::string &name, const GrayImage &mask) {
  const int w = mask.width(), h = mask.height();
  const std::vector<float> data = mask.getData();
  bool any = false;
  for (float v : data) any = any || v > 0.0f;
  // These defaults give rows = cols = 0 for an empty mask, which writes the 0 x 0 matrix.
  int xmin = 0, ymin = 0, xmax = -1, ymax = -1;
  // findMinMax runs only when some value exceeds 0; with none it would leave its inverted empty
  // box.
  if (any) findMinMax(h, w, data, 0.0f, xmin, ymin, xmax, ymax);
  const int rows = ymax - ymin + 1, cols = xmax - xmin + 1;
  std::vector<float> box;
  box.reserve(static_cast<size_t>(rows) * cols);
  // Column by column, so the box is stored column-major, the order MAT-files use.
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) box.push_back(finiteOrZero(mask(xmin + c, ymin + r)));
  // MATLAB indices start at 1, so a box starting at column 0 is written as 1.
  const int32_t xmn = any ? xmin + 1 : 0, ymn = any ? ymin + 1 : 0;
  writer.writeMatrix(name.c_str(), MATWriter::miSINGLE, rows, cols, box.data());
  writer.writeMatrix((name + "_xmn").c_str(), MATWriter::miINT32, 1, 1, &xmn);
  writer.writeMatrix((name + "_ymn").c_str(), MATWriter::miINT32, 1, 1, &ymn);
}

} // namespace

bool saveImage(const OpGrayImage &img, const std::string &sFileName) {
  const QImage q = img.getQtImage(true);
  return writeOutput(sFileName, [&q](const char *path) { return q.save(QString(path), "PNG"); });
}

void imagePairNames(const std::string &sAnswer, std::string &sSrc, std::string &sDest) {
  std::string base = sAnswer;
  const std::string::size_type pos = base.rfind(".png");
  // Only the last ".png" is erased, wherever it stands: "a.png.x" becomes "a.x", then
  // "a.x-Src.png".
  if (pos != std::string::npos) base.erase(pos, 4);
  sSrc = base + "-Src.png";
  sDest = base + "-Dest.png";
}

bool saveViewPair(const QPixmap &source, const QPixmap &result, const std::string &sAnswer) {
  reportOut() << "Destination path is: " << sAnswer << std::endl;
  std::string sSrc, sDest;
  imagePairNames(sAnswer, sSrc, sDest);
  // Both images or neither, each where its name points.
  OutputSet pair;
  const QImage src = source.toImage(), dest = result.toImage();
  // The && chain stops at the first failed write, so commit runs only after both writes succeeded.
  const bool ok =
      pair.write(sSrc, [&src](const char *path) { return src.save(QString(path), "PNG"); }) &&
      pair.write(sDest, [&dest](const char *path) { return dest.save(QString(path), "PNG"); }) &&
      pair.commit();
  if (!ok)
    reportErr() << "Files couldn't be saved! "
                << "Please make sure to enter a valid destination path." << std::endl;
  return ok;
}

GrayImage loadImageAscii(const std::string &sFileName) {
  std::ifstream file(sFileName.c_str());
  if (!file) {
    reportErr() << "ERROR: Couldn't open file " << sFileName << "!" << std::endl;
    return GrayImage();
  }
  classic(file);
  long long w = -1, h = -1;
  // A header that fails to parse leaves the stream failed, so the check below refuses it.
  file >> w >> h;
  if (!file || w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX ||
      !fitsInFile(static_cast<double>(w) * static_cast<double>(h), fileSize(sFileName))) {
    refuseSize("loadImageAscii", sFileName);
    return GrayImage();
  }
  GrayImage img(static_cast<int>(w), static_cast<int>(h), 0.0f);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      float v;
      if (!(file >> v)) return img;
      img(x, y) = v;
    }
  return img;
}

bool saveImageAscii(const GrayImage &img, const std::string &sFileName) {
  const std::string sGzName = sFileName + ".gz";
  const bool ok = writeOutput(sGzName, [&img](const char *path) {
    gzFile gz = gzopen(path, "wb");
    if (!gz) return false;
    bool written = true;
    auto put = [&](const std::string &text) {
      // Once a write falls short, written stays false, later writes are skipped and the row loop
      // stops.
      if (written && !text.empty())
        written = gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) ==
                  static_cast<int>(text.size());
    };
    {
      std::ostringstream head = classicStream();
      head << img.width() << "\n" << img.height() << "\n";
      put(head.str());
    }
    for (int y = 0; y < img.height() && written; ++y) {
      std::ostringstream row = classicStream();
      for (int x = 0; x < img.width(); ++x) row << finiteOrZero(img(x, y)) << " ";
      row << "\n";
      put(row.str());
    }
    // gzclose runs even after a failed write, so the file is closed; both must succeed for true.
    return (gzclose(gz) == Z_OK) && written;
  });
  if (!ok) reportErr() << "ERROR: Couldn't open file " << sGzName << "!" << std::endl;
  return ok;
}

bool readVector(const std::string &sFileName, FeatureVector &fvVector) {
  std::ifstream file(sFileName.c_str());
  if (!file) {
    reportErr() << "ERROR: Couldn't open file '" << sFileName << "'." << std::endl;
    return false;
  }
  classic(file);
  long long n = 0;
  // Counts above INT32_MAX are refused, as setNumDims takes an int.
  if (!readCount(file, n) || n > INT32_MAX ||
      !fitsInFile(static_cast<double>(n), fileSize(sFileName))) {
    refuseSize("readVector", sFileName);
    return false;
  }
  reportOut() << "  Reading in the feature vector..." << std::endl;
  fvVector.clear();
  fvVector.setNumDims(static_cast<int>(n));
  for (int i = 0; i < n; ++i) {
    float v = 0.0f;
    // A short file ends the reading but still returns true; the remaining dimensions are not set
    // here.
    if (!(file >> v)) break;
    fvVector.setValue(i, v);
  }
  reportOut() << "  done." << std::endl;
  return true;
}

bool readMatrix(const std::string &sFileName, std::vector<FeatureVector> &mMatrix) {
  std::ifstream file(sFileName.c_str());
  if (!file) {
    reportErr() << "ERROR: Couldn't open file '" << sFileName << "'." << std::endl;
    return false;
  }
  classic(file);
  long long dims = 0, count = 0;
  const long long size = fileSize(sFileName);
  if (!readCount(file, dims) || !readCount(file, count) || dims > INT32_MAX ||
      count > size || !fitsInFile(static_cast<double>(dims) * static_cast<double>(count), size)) {
    refuseSize("readMatrix", sFileName);
    return false;
  }
  reportOut() << "  Reading in the matrix..." << std::endl;
  mMatrix.clear();
  for (long long k = 0; k < count; ++k) {
    FeatureVector fv(static_cast<int>(dims));
    for (int i = 0; i < dims; ++i) {
      float v = 0.0f;
      // A failed read skips setValue; once the stream has failed, every later read fails, so the
      // remaining vectors are still built but not filled from the file.
      if (file >> v) fv.setValue(i, v);
    }
    mMatrix.push_back(fv);
  }
  reportOut() << "  done." << std::endl;
  return true;
}

bool savePFigPGndMatlab(const GrayImage &imgPFig, const GrayImage &imgPGnd,
                        const std::string &sFileName) {
  return writeOutput(sFileName, [&](const char *path) {
    return writePFigPGndMatlab(imgPFig, imgPGnd, path);
  });
}

bool writePFigPGndMatlab(const GrayImage &imgPFig, const GrayImage &imgPGnd, const char *path) {
  MATWriter writer(path, "VSM pfig/pgnd masks");
  if (!writer.isOpen()) return false;
  writeMask(writer, "pfig", imgPFig);
  writeMask(writer, "pgnd", imgPGnd);
  return writer.close();
}

void writeResultsToDiskScore(std::ostream &ofile, int nImgNumber,
                             const std::vector<Hypothesis> &vHypos) {
  if (!ofile) return;
  // The whole record is built in memory, then written and flushed in one piece.
  std::ostringstream s = classicStream();
  s << nImgNumber << "\n" << vHypos.size() << "\n";
  for (const Hypothesis &h : vHypos)
    s << h.x << "  " << h.y << "  " << h.nBoxX1 << "  " << h.nBoxY1 << "  " << h.nBoxWidth << "  "
      << h.nBoxHeight << "  " << finiteOrZero(h.dScale) << "  " << finiteOrZero(h.dScore) << "\n";
  ofile << s.str() << std::flush;
}

void writeResultsToDiskUIUC(std::ostream &ofile, int nImgNumber,
                            const std::vector<Hypothesis> &vHypos) {
  if (!ofile) return;
  std::ostringstream s = classicStream();
  s << " " << nImgNumber << ":";
  // Each corner is written row first: top, then left.
  for (const Hypothesis &h : vHypos) s << " (" << h.nBoxY1 << "," << h.nBoxX1 << ")";
  s << "\n";
  ofile << s.str() << std::flush;
}

QStringList getFileList(QWidget *parent, const std::string &sDir, const std::string &sCaption) {
  const QStringList names = FileDialogs::getOpenFileNames(
      parent, QString::fromStdString(sCaption), qtName(sDir),
      "Images (*.png *.ppm *.pgm *.jpg);;all files (*.*)");
  reportOut() << "  The following images were selected: " << std::endl;
  for (const QString &name : names) reportOut() << "    " << localName(name) << std::endl;
  return names;
}

} // namespace ResultFiles
