#ifndef RECOGNITION_IMAGESERIES_H
#define RECOGNITION_IMAGESERIES_H

// Experiment files (one test image per line, optionally followed by groups
// of five integers id x y w h, each an annotated object box) and the image
// series that runs every listed image and writes its result files.

#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"

#include <QPixmap>
#include <QString>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// Reads an experiment file. Lines whose first blank-separated item is empty
// are skipped; the others give a name and their complete annotation groups.
// When the file cannot be opened both outputs keep their contents.
void loadExperimentFile(const std::string &sFileName, std::vector<std::string> &vImgNames,
                        std::vector<std::vector<Hypothesis>> &vvAnnots);

// The directory part of a path, with its last "/" (empty when it has none).
std::string pathDirectory(const std::string &sPath);
// The last path component without its last "." and what follows.
std::string pathStem(const std::string &sPath);
// sResultDir/stem-detectNN<suffix>, NN the hypothesis number with at least
// two digits.
std::string seriesHypothesisFile(const std::string &sResultDir, const std::string &sStem, int j,
                                 const std::string &sSuffix);

// Per pixel of a width x height image the maximum of 0 and the segmentation
// images. Images of another size (the window-size cut-outs of a run that
// kept no full-size segmentations) cannot be placed and are left out; their
// number goes to nLeftOut.
OpGrayImage sceneSegmentationMax(int width, int height, const std::vector<OpGrayImage> &vSegs,
                                 int &nLeftOut);

// What one image of a series produced.
struct SeriesImageResult {
  std::vector<Hypothesis> vHypos;
  std::vector<OpGrayImage> vImgSegment, vImgPFig, vImgPGnd;
  int nGrayWidth = 0, nGrayHeight = 0; // size of the grey test image
  QPixmap sourceView;                  // the annotated source view
};

// Writes the files of one series image into sResultDir: "-detections.png",
// per result hypothesis j the "-detectNN-seg/-pfig/-pgnd" ASCII matrices
// (.tab.gz) and PNG images, and "-scene-seg-max.png".
void writeSeriesImageResults(const std::string &sResultDir, const std::string &sImgPath,
                             const SeriesImageResult &result);

// Runs one image: path, 0-based number, the score result file; fills result.
typedef std::function<void(const QString &qsPath, int nImgNumber, std::ofstream &ofile,
                           SeriesImageResult &result)>
    SeriesImageRunner;

// The image series: asks for the experiment file, the result directory and
// the score result file (starting in the given directories), then runs and
// writes every listed image, names taken relative to the experiment file.
// When stopRequested says so after an image, the series stops there and
// says so; the score file then holds the images done.
void runImageSeries(QWidget *parent, const QString &qsImagesDir, const QString &qsResultsDir,
                    const SeriesImageRunner &runImage,
                    const std::function<bool()> &stopRequested = nullptr);

#endif
