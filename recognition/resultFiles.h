#ifndef RECOGNITION_RESULTFILES_H
#define RECOGNITION_RESULTFILES_H

// The result and data files of revovav: grey images as PNG files and as
// gzip-compressed ASCII matrices, feature vector and matrix text files, the
// score and UIUC detection lists and the MAT-file of a hypothesis' figure
// and ground probability masks. The window's slots call these.

#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"

#include <QPixmap>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

// The bounding box of the values above threshold in a row-major rows x cols
// array. With none above it the box stays empty: xmin = cols - 1 > xmax = 0
// (or the other way round for a single column, then ymin > ymax).
template <class T>
void findMinMax(int rows, int cols, const std::vector<T> &data, T threshold, int &xmin, int &ymin,
                int &xmax, int &ymax) {
  xmin = cols - 1;
  ymin = rows - 1;
  xmax = 0;
  ymax = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      if (data[static_cast<size_t>(i) * cols + j] > threshold) {
        if (j < xmin) xmin = j;
        if (i < ymin) ymin = i;
        if (j > xmax) xmax = j;
        if (i > ymax) ymax = i;
      }
}

namespace ResultFiles {

// The image as a stretched grey PNG; false when it cannot be saved.
bool saveImage(const OpGrayImage &img, const std::string &sFileName);

// The two file names "Save Images" derives from the chosen name: its last
// ".png" removed, then "-Src.png" and "-Dest.png" appended.
void imagePairNames(const std::string &sAnswer, std::string &sSrc, std::string &sDest);

// Saves the two views as PNG under the names above; the result view is only
// tried when the source view was saved. On failure prints the error line and
// returns false.
bool saveViewPair(const QPixmap &source, const QPixmap &result, const std::string &sAnswer);

// Reads an ASCII matrix file (width, height, then the rows). An unreadable
// file or a size that is negative or more than the file can hold gives an
// error naming the file and an empty image; values missing at the end stay 0.
GrayImage loadImageAscii(const std::string &sFileName);

// Writes the ASCII matrix file compressed in the gzip format, straight to
// sFileName + ".gz" (no uncompressed file, no external program). False after
// printing "Couldn't open file" when it cannot be written.
bool saveImageAscii(const GrayImage &img, const std::string &sFileName);

// A vector file: the count (a real number, rounded down), then the values.
// False, with the vector untouched, when the file cannot be opened or the
// count is negative, not finite or more than the file can hold.
bool readVector(const std::string &sFileName, FeatureVector &fvVector);

// A matrix file: dimension and count (real numbers, rounded down), then
// count x dimension values, one vector per group of dimension values. The
// same refusals as readVector.
bool readMatrix(const std::string &sFileName, std::vector<FeatureVector> &mMatrix);

// The MAT-file of one hypothesis: "pfig", "pfig_xmn", "pfig_ymn", "pgnd",
// "pgnd_xmn", "pgnd_ymn": each mask inside the box of its values above 0 as
// a single matrix, with the box's 1-based left column and top row. A mask
// with no value above 0 gives a 0 x 0 matrix and offsets 0. False when the
// file cannot be created.
bool savePFigPGndMatlab(const GrayImage &imgPFig, const GrayImage &imgPGnd,
                        const std::string &sFileName);
// The same file written straight at path (savePFigPGndMatlab writes it
// through a temporary file beside it).
bool writePFigPGndMatlab(const GrayImage &imgPFig, const GrayImage &imgPGnd, const char *path);

// One score record: the image number, the number of hypotheses, then one
// line per hypothesis (centre, box, scale, voting score). Nothing when the
// stream has failed.
void writeResultsToDiskScore(std::ostream &ofile, int nImgNumber,
                             const std::vector<Hypothesis> &vHypos);

// One line of the UIUC benchmark list: " n:" and " (y,x)" per box corner.
void writeResultsToDiskUIUC(std::ostream &ofile, int nImgNumber,
                            const std::vector<Hypothesis> &vHypos);

// Multi-selection image dialog; prints the chosen names.
QStringList getFileList(QWidget *parent, const std::string &sDir, const std::string &sCaption);

} // namespace ResultFiles

#endif
