/*
 * Reads an experiment file into image names and annotation boxes, then runs an image series.
 * Dialogs pick the experiment file, the result directory and the score file. The caller's runner
 * handles each listed image, and the result files of each image are written right after its run.
 * loadExperimentFile fills two parallel vectors, one annotation list per kept name. The one score
 * stream is shared by every runner call and is closed after the loop ends or is stopped.
 */
#include "recognition/imageSeries.h"

#include "programFrame/outputFiles.h"
#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/idlSeries.h"
#include "recognition/resultFiles.h"
#include "recognition/textUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include "recognition/outside/io/fileNames.h"

namespace {

// The base-10 integer at the start of an item; 0 without digits, clamped to
// the int range.
int itemInt(const std::string &item) {
  const long v = std::strtol(item.c_str(), nullptr, 10);
  return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}

// Widens to long long so that x + w/2 cannot overflow int. For example, x = INT_MAX and w = 10
// gives INT_MAX.
int clampInt(long long v) {
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// Group g reads items 5g+1 to 5g+5, because item 0 is the image name. The caller must ensure 5g+6
// <= items.size(). The centre uses integer division, so x = 10 and w = 5 give 12.
Hypothesis annotation(const std::vector<std::string> &items, int group) {
  const int id = itemInt(items[5 * group + 1]);
  const int x = itemInt(items[5 * group + 2]);
  const int y = itemInt(items[5 * group + 3]);
  const int w = itemInt(items[5 * group + 4]);
  const int h = itemInt(items[5 * group + 5]);
  Hypothesis hypo;
  hypo.nBoxX1 = x;
  hypo.nBoxY1 = y;
  hypo.nBoxWidth = w;
  hypo.nBoxHeight = h;
  hypo.nCategory = id;
  hypo.x = clampInt(static_cast<long long>(x) + w / 2);
  hypo.y = clampInt(static_cast<long long>(y) + h / 2);
  // Score and template id are set to -1 explicitly instead of being left at their defaults.
  hypo.dScore = -1.0f;
  hypo.nTemplateId = -1;
  return hypo;
}

} // namespace

void loadExperimentFile(const std::string &sFileName, std::vector<std::string> &vImgNames,
                        std::vector<std::vector<Hypothesis>> &vvAnnots) {
  reportOut() << "REDEvad::loadExperimentFile() called." << std::endl;
  std::ifstream file(sFileName.c_str());
  if (!file) {
    reportErr() << "  No corresponding experiment file (*.txt) found." << std::endl;
    return;
  }
  // Clearing happens only after the open succeeded, so a missing file leaves the caller's vectors
  // untouched.
  vImgNames.clear();
  vvAnnots.clear();
  int count = 0;
  std::string line;
  while (file.peek() != std::char_traits<char>::eof() && std::getline(file, line)) {
    reportOut() << "  Processing line " << count << "..." << std::endl;
    const std::vector<std::string> items = extractListItems(line);
    reportOut() << "    found " << items.size() << " entries in line... " << std::endl;
    // A skipped line adds to neither vector, which keeps names and annotation lists index-aligned.
    if (items.empty() || items[0].empty()) continue;
    reportOut() << "    found image name:'" << items[0] << "'." << std::endl;
    vImgNames.push_back(items[0]);
    ++count;
    vvAnnots.push_back(std::vector<Hypothesis>());
    if (items.size() >= 6) {
      reportOut() << "    Preparing Annotations...." << std::endl;
      // Only complete groups are taken. With 12 items, g = 0 and g = 1 pass (6 and 11 <= 12) and g
      // = 2 fails (16), so item 11 is ignored.
      for (int g = 0; 5 * static_cast<size_t>(g) + 6 <= items.size(); ++g) {
        reportOut() << "    Extracting Annotation " << g << "...." << std::endl;
        vvAnnots.back().push_back(annotation(items, g));
      }
    }
  }
  reportOut() << "  found " << count << " entries." << std::endl;
  reportOut() << "REDEvad::loadExperimentFile() done." << std::endl;
}

std::string pathDirectory(const std::string &sPath) {
  const std::string::size_type slash = sPath.rfind('/');
  // Keeps the trailing slash so that a listed name can be appended directly: "a/b/x.txt" gives
  // "a/b/".
  return slash == std::string::npos ? std::string() : sPath.substr(0, slash + 1);
}

std::string pathStem(const std::string &sPath) {
  const std::string::size_type slash = sPath.rfind('/');
  std::string name = slash == std::string::npos ? sPath : sPath.substr(slash + 1);
  // The dot is searched only after the directory is cut off, so "d.v/img" gives "img", and
  // "img.tar.gz" gives "img.tar".
  const std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string seriesHypothesisFile(const std::string &sResultDir, const std::string &sStem, int j,
                                 const std::string &sSuffix) {
  char number[32];
  // %02d pads to two digits but does not truncate: j = 3 gives "-detect03" and j = 123 gives
  // "-detect123". 32 bytes hold any int.
  snprintf(number, sizeof number, "-detect%02d", j);
  return sResultDir + "/" + sStem + number + sSuffix;
}

OpGrayImage sceneSegmentationMax(int width, int height, const std::vector<OpGrayImage> &vSegs,
                                 int &nLeftOut) {
  nLeftOut = 0;
  // Negative sizes become 0. The zero fill makes the result the maximum of 0 and the
  // segmentations.
  OpGrayImage scene(std::max(width, 0), std::max(height, 0), 0.0f);
  for (const OpGrayImage &seg : vSegs) {
    if (seg.width() != scene.width() || seg.height() != scene.height()) {
      ++nLeftOut;
      continue;
    }
    for (int y = 0; y < scene.height(); ++y)
      for (int x = 0; x < scene.width(); ++x) scene(x, y) = std::max(scene(x, y), seg(x, y));
  }
  return scene;
}

void writeSeriesImageResults(const std::string &sResultDir, const std::string &sImgPath,
                             const SeriesImageResult &result) {
  const std::string sStem = pathStem(sImgPath);
  const std::string sBase = sResultDir + "/" + sStem;
  // The lambda saves to whatever path writeOutput passes it.
  const QImage detections = result.sourceView.toImage();
  writeOutput(sBase + "-detections.png",
              [&detections](const char *path) { return detections.save(QString(path), "PNG"); });

  const size_t n = result.vHypos.size();
  for (size_t j = 0; j < n; ++j) {
    reportOut() << "  Processing hypothesis " << j + 1 << " of " << n << "..." << std::endl;
    reportOut() << "    Saving segmentation images..." << std::endl;
    // Binds references to the result's three image vectors, each with its file suffix. The loop
    // runs over the hypothesis count, not over the image counts.
    const struct {
      const std::vector<OpGrayImage> &images;
      const char *suffix;
    } kinds[] = {{result.vImgSegment, "-seg"}, {result.vImgPFig, "-pfig"}, {result.vImgPGnd, "-pgnd"}};
    for (const auto &kind : kinds) {
      if (j >= kind.images.size()) continue; // a run may return fewer images than hypotheses
      const std::string sName = seriesHypothesisFile(sResultDir, sStem, static_cast<int>(j), kind.suffix);
      // Each image is written twice under one base name, as an ASCII table and as a PNG.
      ResultFiles::saveImageAscii(kind.images[j], sName + ".tab");
      ResultFiles::saveImage(kind.images[j], sName + ".png");
    }
  }

  int nLeftOut = 0;
  const OpGrayImage scene =
      sceneSegmentationMax(result.nGrayWidth, result.nGrayHeight, result.vImgSegment, nLeftOut);
  if (nLeftOut > 0)
    reportErr() << "  WARNING: " << nLeftOut
                << " segmentation image(s) not of the test image's size left out of "
                << sBase << "-scene-seg-max.png." << std::endl;
  ResultFiles::saveImage(scene, sBase + "-scene-seg-max.png");
}

void runImageSeries(QWidget *parent, const QString &qsImagesDir, const QString &qsResultsDir,
                    const SeriesImageRunner &runImage,
                    const std::function<bool()> &stopRequested) {
  const QString qsExpFile = FileDialogs::getOpenFileName(
      parent, "Load 'Test series' file", qsImagesDir, "Experiment files (*.txt);;All files (*.*)");
  // Cancelling either dialog returns before anything is read or written.
  if (qsExpFile.isEmpty()) return;
  const QString qsSaveDir =
      FileDialogs::getExistingDirectory(parent, "Specify directory for result files", qsResultsDir);
  if (qsSaveDir.isEmpty()) return;

  std::vector<std::string> vImgNames;
  std::vector<std::vector<Hypothesis>> vvAnnots;
  loadExperimentFile(localName(qsExpFile), vImgNames, vvAnnots);
  // Image names in the experiment file are taken relative to this directory.
  const std::string sPath = pathDirectory(localName(qsExpFile));
  reportOut() << "  Path='" << sPath << "'." << std::endl;
  for (size_t k = 0; k < vImgNames.size(); ++k) {
    reportOut() << "  " << k + 1 << ". file='" << vImgNames[k] << "'";
    if (k < vvAnnots.size())
      for (const Hypothesis &a : vvAnnots[k])
        reportOut() << ", Categ=" << a.nCategory << " at (" << a.x << "," << a.y << ")";
    reportOut() << std::endl;
  }
  reportOut() << std::endl;

  const QString qsResultFile = FileDialogs::getSaveFileName(
      parent, "Select Result File for Single Voting", qsResultsDir,
      "Result files (*.tab);;All files (*.*)");
  std::ofstream ofile;
  // An empty name leaves the stream closed, so cancelling and a failed open both end in the error
  // below, before any image runs.
  if (!qsResultFile.isEmpty()) ofile.open(localName(qsResultFile).c_str(), std::ios::trunc);
  if (!ofile.is_open()) {
    reportErr() << "ERROR: Couldn't open file " << localName(qsResultFile) << "!" << std::endl;
    return;
  }

  const int n = static_cast<int>(vImgNames.size());
  for (int k = 0; k < n; ++k) {
    reportOut() << "  Processing image " << k + 1 << " of " << n << "..." << std::endl
                << std::endl;
    const std::string sImgPath = sPath + vImgNames[k];
    SeriesImageResult result;
    runImage(qtName(sImgPath), k, ofile, result);
    writeSeriesImageResults(localName(qsSaveDir), sImgPath, result);
    // The stop request is asked only between images and never after the last one, so k + 1 images
    // have been run and written when it stops.
    if (stopRequested && k + 1 < n && stopRequested()) {
      reportErr() << seriesStoppedLine((unsigned)k + 1, (unsigned)n) << std::endl;
      break;
    }
  }
  ofile.close();
}
