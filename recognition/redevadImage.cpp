// Loading the test image: colour and grey image, the segmentation map and
// the camera calibration from the "maps/" directory next to it.
#include "redevad.h"

#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include "ImageContent/report.h"

#include "recognition/constants.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/fileNames.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/windowAction.h"
#include "libs/duzudazeviv/opRGBImage.h"

namespace {

// The number that strtol reads from the text (0 when there is no digit).
long leadingNumber(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace

std::string calibrationFileName(const std::string &sImgName, int nGPFrame) {
  std::string s = sImgName;
  const std::string::size_type dot = s.rfind('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  const long a = leadingNumber(s.size() > 5 ? s.substr(s.size() - 5) : s);
  const long b = leadingNumber(s.size() > 7 ? s.substr(s.size() - 7) : s);
  long n = a > b ? a : b;
  if (nGPFrame == 1) n -= 2;
  char text[32];
  std::snprintf(text, sizeof text, "camera.%05ld", n);
  return text;
}

OpGrayImage testImageGrey(const QImage &image, bool betterConversion) {
  if (!betterConversion || image.isNull()) return OpGrayImage(image);
  // The better conversion is the colour image's own grey image.
  return OpGrayImage(OpRGBImage(image).getGrayImage());
}

void REDEvad::loadImage(QString qsFileName) {
  WindowAction action(*this, WindowAction::Task, "Loading an image", "Loading " + qsFileName + " ...");
  if (action.refused()) return;
  if (m_bShowTxtSteps) reportOut() << "  Loading image '" << localName(qsFileName) << "'..." << std::endl;
  // An image that cannot be read changes nothing: the image shown before
  // and its results stay.
  QImage image;
  std::string sReadError;
  run().m_bImageRead = readImageFile(qsFileName, image, sReadError);
  if (!run().m_bImageRead) {
    reportErr() << "Error in REDEvad::loadImage(): " << sReadError << "!" << std::endl;
    return;
  }
  // Results of the image shown before do not belong to this one.
  clearResults();
  run().m_qimgTest = image;
  image = QImage();
  // The name's bytes, as the file system knows it: the side files are
  // found beside it under the same bytes, whatever the locale.
  run().m_sImgPath = localName(qsFileName);
  const std::string::size_type slash = run().m_sImgPath.rfind('/');
  // The whole name when there is no directory part, so that result files
  // named after the image never come out empty.
  run().m_sImgName = slash == std::string::npos ? run().m_sImgPath : run().m_sImgPath.substr(slash + 1);

  // Segmentation map.
  const std::string dir = slash == std::string::npos ? std::string() : run().m_sImgPath.substr(0, slash + 1);
  std::string base = run().m_sImgName;
  const std::string::size_type dot = base.rfind('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  const std::string mapFile = dir + "maps/" + base + "-map.png";
  if (m_bShowTxtDetails) reportOut() << "    Searching for file '" << mapFile << "'..." << std::endl;
  QImage qimgMap;
  const QString qsMap = qtName(mapFile);
  // A map must cover the image pixel for pixel; one of another size is
  // refused before it is decoded. One that is no regular file (a directory,
  // a FIFO) has no size to read and is never opened.
  const bool mapExists = nameExists(mapFile);
  const QSize mapSize = mapExists ? imageFileSize(qsMap) : QSize();
  const bool mapFits = mapSize.isValid() && mapSize == run().m_qimgTest.size();
  std::string sMapError;
  // A map whose header cannot be read, or whose pixels cannot, is no map.
  const bool mapRead = mapFits && readImageFile(qsMap, qimgMap, sMapError);
  if (mapExists && (!mapSize.isValid() || (mapFits && !mapRead)))
    reportErr() << "WARNING: cannot read map '" << mapFile << "'; ignored." << std::endl;
  else if (mapExists && !mapFits)
    reportErr() << "WARNING: Segmentation map '" << mapFile << "' is not of the image's size; "
                << "ignored." << std::endl;
  if (mapRead && qimgMap.size() == run().m_qimgTest.size()) {
    if (m_bShowTxtDetails) reportOut() << "    Corresponding segmentation map found." << std::endl;
    run().m_imgSegMap = OpGrayImage(qimgMap);
    const float area = (float)(run().m_imgSegMap.getSum() / 255.0);
    if (m_bShowTxtDetails) reportOut() << "      (area: " << area << " pixels)." << std::endl;
  } else {
    if (m_bShowTxtDetails) reportOut() << "    No corresponding segmentation map found." << std::endl;
    run().m_imgSegMap = OpGrayImage(run().m_qimgTest.width(), run().m_qimgTest.height());
  }

  // Camera calibration: the image's own, else the default one. A file of
  // that name that is no regular file (a FIFO would block the run) or does
  // not hold a sound calibration is ignored, like a map that cannot be read;
  // a broken own calibration is not replaced by the default one.
  const std::string own = dir + "maps/" + calibrationFileName(run().m_sImgName, m_nGPFrame);
  const std::string fallback = dir + "maps/camera.default";
  run().m_calibration.clear();
  run().m_bCalibLoaded = false;
  if (m_bShowTxtDetails) reportOut() << "    Searching for file '" << own << "'..." << std::endl;
  const bool ownExists = nameExists(own);
  if (!ownExists && m_bShowTxtDetails)
    reportOut() << "    Not found. Trying default calibration file..." << std::endl;
  const std::string calib = ownExists ? own : fallback;
  bool accepted = false;
  if (ownExists || nameExists(fallback)) {
    if (m_bShowTxtDetails)
      reportOut() << (ownExists ? "    Camera calibration file found." : "    Default calibration file found.")
                  << std::endl;
    std::string why = "not a regular file";
    accepted = isRegularFile(calib) && run().m_calibration.load(calib, why);
    if (accepted) {
      if (m_bShowTxtSteps || !ownExists) run().m_calibration.print();
    } else {
      run().m_calibration.clear();
      reportErr() << "WARNING: cannot read calibration '" << calib << "'; ignored." << std::endl;
      if (m_bShowTxtDetails) reportOut() << "      (" << why << ")" << std::endl;
    }
  }
  if (accepted) {
    run().m_bCalibLoaded = true;
    run().m_calibration.m_fImgScale = m_fImgScale;
    run().m_calibration.m_fWorldScale = m_fWorldScale;
    run().m_calibration.m_bFlag = false;
  }

  // Grey image.
  if (m_bGrayConv && m_bShowTxtDetails)
    reportOut() << "    using better RGB->gray conversion formula..." << std::endl;
  run().m_imgGray = testImageGrey(run().m_qimgTest, m_bGrayConv);
  run().m_imgResultGray = OpGrayImage(run().m_qimgTest.width(), run().m_qimgTest.height());
  // A run whose results nobody reads (headless, no file: m_bResultsUnread)
  // never shows or reads the two views, so their images are not made (the
  // main thread would make them while the extraction has every core).
  if (!m_bResultsUnread) {
    run().m_qimgSource = run().m_imgGray.getQtImage(true);
    sourceView()->loadImage(run().m_qimgSource, run().m_imgGray);
    sourceView()->display();
    run().m_qimgResult = run().m_imgResultGray.getQtImage(true);
    resultView()->loadImage(run().m_qimgResult, run().m_imgResultGray);
    resultView()->display();
    drawGroundPlane();
  }
  if (m_bShowTxtDetails) reportOut() << "  done." << std::endl;
  action.setResult(QString("%1: %2 x %3 pixels%4.")
                       .arg(qtName(run().m_sImgName))
                       .arg(run().m_qimgTest.width())
                       .arg(run().m_qimgTest.height())
                       .arg(run().m_bCalibLoaded ? ", calibrated" : ""));
}

void REDEvad::loadImage() {
  WindowAction action(*this, WindowAction::Task, "\"Load Test Image\"");
  if (action.refused()) return;
  m_qsImgFile = FileDialogs::getOpenFileName(this, QString(), m_qsImgFile,
                                             "Images (*.png *.xpm *.jpg *.ppm);;all files (*.*)");
  if (!m_qsImgFile.isEmpty()) loadImage(m_qsImgFile);
}
