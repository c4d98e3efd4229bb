#ifndef RECOGNITION_IMAGERUN_H
#define RECOGNITION_IMAGERUN_H

// The state of one image's recognition run: the test image with its map
// and calibration, the features of every distinct cue, the voting space of
// the selection and the boxes drawn. The window holds one for the image it
// shows; an IDL series that is not shown gives every image a run of its
// own (with its own copies of the detectors, which keep an image's matches
// and votes, and its own drawings in place of the views), so that several
// images can run at once.

#include <QColor>
#include <QImage>
#include <QRect>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "recognition/idlSeries.h"
#include "recognition/outside/detector.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/model/calibration.h"
#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/vsm.h"
#include "recognition/outside/widgets/imageDrawing.h"

struct ImageRun {
  // ---- The test image ----
  QImage m_qimgTest;
  OpGrayImage m_imgGray;
  QImage m_qimgSource;
  OpGrayImage m_imgSegMap;
  OpGrayImage m_imgResultGray;
  QImage m_qimgResult;
  std::string m_sImgPath;
  std::string m_sImgName;
  bool m_bCalibLoaded = false;
  Calibration m_calibration;
  // The last image asked for could be read. When it could not, the image
  // before it (and its results) stays, and nothing is searched.
  bool m_bImageRead = false;

  // ---- Features of the test image, per distinct cue ----
  std::vector<OpGrayImage> m_vPatches;
  std::vector<InterestPoint> m_vPoints;  // of the cue processed last
  std::vector<std::vector<InterestPoint>> m_vvPoints;
  std::vector<std::vector<InterestPoint>> m_vvPointsMirrored;
  std::vector<std::vector<FeatureVector>> m_vvFeatures;
  std::vector<std::vector<FeatureVector>> m_vvFeaturesMirrored;
  std::map<std::string, SharedContainer<MatchingInfo>> m_mMatchInfoCache1;
  std::map<std::string, SharedContainer<MatchingInfo>> m_mMatchInfoCache2;
  // The matches made with the features extracted ahead, per cue and side
  // (mirrored or not), while a detector may take them.
  std::map<std::pair<unsigned, bool>, std::shared_ptr<MatchesAlong>> m_mMatchesAlong;

  // ---- Selection and results ----
  VSM m_vsm;  // the voting space of the MDL selection
  // The boxes the run drew over the source image, their colours and the
  // tight boxes of their segmentations (width 0: none); valid while
  // m_bRunBoxesShown.
  std::vector<Hypothesis> m_vRunBoxes, m_vRunTightBoxes;
  std::vector<QColor> m_vRunBoxColours;
  bool m_bRunBoxesShown = false;
  // A shown run whose hypotheses' images nothing else reads (no files, no
  // verification) keeps them at the size of their segmentation window:
  // per result hypothesis the window's origin in the test image and the
  // size of the image it is placed into, and whether the segmentations and
  // the figure and ground images are kept so (the display places them as
  // it shows them; the others are shown as they are).
  std::vector<QRect> m_vResultPlaces;
  bool m_bSegsPlaced = false, m_bSupportPlaced = false;
  // The features come with their patches (which only the window's patch
  // browser shows).
  bool m_bMakePatches = true;

  // ---- A run of its own (not the window's) ----
  ImageDrawing m_source, m_result;  // in place of the source and result views
  std::vector<Detector> m_vDetectors;  // copies of the window's detectors
};

// What one image of an IDL series leaves for its files: the text result
// lines, the images of its hypotheses and its PNG files.
struct IDLImageOutput {
  bool bText = false;  // the text result file gets the lines
  std::string sTextLines;
  std::vector<OpGrayImage> vImgSegment, vImgPFig, vImgPGnd;
  std::string sImgName;  // the image's file name, which names its files
  bool bRead = false;    // the image could be read
  EncodedIDLImages encoded;  // the source view and the scene segmentation as PNG
};

// One image of an IDL series done on a run of its own, waiting for its turn:
// what it printed, its result hypotheses and entries, and its file output.
struct PreparedIDLImage {
  ImageRun run;
  std::unique_ptr<ReportRecording> recording;
  std::vector<Hypothesis> vHypos;
  ImgDescr idInitial, idTight;
  IDLImageOutput output;
};

// While it lives, the window's recognition steps called in this thread work
// on the given run instead of the window's own (REDEvad::run()).
class ImageRunScope {
public:
  explicit ImageRunScope(ImageRun &run);
  ~ImageRunScope();
  ImageRunScope(const ImageRunScope &) = delete;
  ImageRunScope &operator=(const ImageRunScope &) = delete;
  // The run of this thread's scope, null outside one.
  static ImageRun *current();

private:
  ImageRun *m_saved;
};

#endif
