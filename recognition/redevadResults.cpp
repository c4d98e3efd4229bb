// The window's file slots: result images and views, ASCII matrices, vector
// and matrix files, result texts, MAT-files, experiment files and the IDL
// series. The work is done by the free functions of resultFiles,
// imageSeries and idlSeries; these slots supply the window's settings,
// views and dialogs.
#include "redevad.h"

#include "ImageContent/report.h"
#include "recognition/constants.h"
#include "recognition/idlSeries.h"
#include "recognition/imageSeries.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/resultFiles.h"
#include "recognition/windowAction.h"

#include <QFileInfo>
#include "recognition/outside/io/fileNames.h"

void REDEvad::saveImage(OpGrayImage img, std::string sFileName) {
  ResultFiles::saveImage(img, sFileName);
}

void REDEvad::saveImages() {
  WindowAction action(*this, WindowAction::Task, "\"Save Images\"");
  if (action.refused()) return;
  // Without an image the views hold nothing: no name is asked for.
  if (m_imgSource->isEmpty()) {
    showStatus("Nothing to save: no image is loaded.", true);
    return;
  }
  const QString qsName = FileDialogs::getSaveFileName(
      this, "Select name for displayed images", DIR_RESULTS, "Images (*.png);;All files (*.*)");
  if (qsName.isEmpty()) return;
  action.working("Saving the views ...");
  // A result view emptied by a run without result is saved black, at the
  // size of the source image.
  QPixmap result = m_imgResult->pixmap();
  if (m_imgResult->isEmpty() && !run().m_qimgSource.isNull()) {
    result = QPixmap(run().m_qimgSource.size());
    result.fill(Qt::black);
  }
  std::string sSrc, sDest;
  ResultFiles::imagePairNames(localName(qsName), sSrc, sDest);
  if (ResultFiles::saveViewPair(m_imgSource->pixmap(), result, localName(qsName)))
    action.setResult("Views saved as " + qtName(sSrc) + " and " + qtName(sDest) + ".");
}

void REDEvad::saveSegmentationsMatlab() {
  const QString qsName = FileDialogs::getSaveFileName(
      this, "Select name for result file", DIR_CODEBOOKS,
      "Matlab Files (*.tab);;Vectors (*.fls *.flz);;All files (*.*)");
  if (qsName.isEmpty()) return;
  reportOut() << "  WARNING: Functionality currently not available!" << std::endl;
  showStatus("Saving segmentations is currently not available.", true);
}

GrayImage REDEvad::loadImageAscii(std::string sFileName) {
  return ResultFiles::loadImageAscii(sFileName);
}

void REDEvad::saveImageAscii(GrayImage img, std::string sFileName) {
  ResultFiles::saveImageAscii(img, sFileName);
}

bool REDEvad::readVector(std::string sFileName, FeatureVector &fvVector) {
  return ResultFiles::readVector(sFileName, fvVector);
}

bool REDEvad::readMatrix(std::string sFileName, std::vector<FeatureVector> &mMatrix) {
  return ResultFiles::readMatrix(sFileName, mMatrix);
}

void REDEvad::savePFigPGndMatlab(GrayImage imgPFig, GrayImage imgPGnd, std::string sFileName) {
  ResultFiles::savePFigPGndMatlab(imgPFig, imgPGnd, sFileName);
}

void REDEvad::writeResultsToDiskScore(std::ofstream &ofile, int nImgNumber,
                                      std::vector<Hypothesis> vHypos) {
  ResultFiles::writeResultsToDiskScore(ofile, nImgNumber, vHypos);
}

void REDEvad::writeResultsToDiskUIUC(std::ofstream &ofile, int nImgNumber,
                                     std::vector<Hypothesis> vHypos) {
  ResultFiles::writeResultsToDiskUIUC(ofile, nImgNumber, vHypos);
}

QStringList REDEvad::getFileList() { return getFileList(localName(DIR_IMAGES), "Select Files"); }

QStringList REDEvad::getFileList(std::string sDir, std::string sCaption) {
  return ResultFiles::getFileList(this, sDir, sCaption);
}

void REDEvad::loadExperimentFile(QString qsFileName, std::vector<std::string> &vImgNames,
                                 std::vector<std::vector<Hypothesis>> &vvAnnots) {
  ::loadExperimentFile(localName(qsFileName), vImgNames, vvAnnots);
}

void REDEvad::performIDLTestSeries() {
  WindowAction action(*this, WindowAction::Run, "\"Perform IDL Test\"");
  if (action.refused()) return;
  IDLSeriesFiles files;
  if (!askIDLSeriesFiles(this, DIR_IMAGES, DIR_RESULTS, m_bWriteResults || m_bWriteSegs, files))
    return;
  performIDLTestSeries(files.qsExpFile, files.qsResultFile, files.qsSaveDir,
                       files.qsTextResultFile);
}

void REDEvad::performIDLTestSeries(QString sIDLFile, QString sResultFile, QString sResultDir,
                                   QString sTextResultFile) {
  WindowAction action(*this, WindowAction::Run, "\"Perform IDL Test\"",
                      "Reading the list " + sIDLFile + " ...");
  if (action.refused()) return;
  // A list that cannot be read whole fails the series before any result
  // file is touched.
  ImgDescrList idlExperiment;
  std::string sError;
  if (!idlExperiment.load(localName(sIDLFile), sError)) {
    reportErr() << "ERROR: " << sError << "!" << std::endl;
    m_bSeriesFailed = true;
    return;
  }
  const QString qsImgDir = qtName(pathDirectory(localName(sIDLFile)));
  runSeries(idlExperiment, qsImgDir, sResultFile, sResultDir, sTextResultFile,
            localName(sIDLFile));
}

void REDEvad::performIDLTestSeries(ImgDescrList &idlList, QString sImgDir, QString sResultFile,
                                   QString sResultDir, QString sTextResultFile) {
  WindowAction action(*this, WindowAction::Run, "\"Perform IDL Test\"",
                      "Starting the series ...");
  if (action.refused()) return;
  runSeries(idlList, sImgDir, sResultFile, sResultDir, sTextResultFile, std::string());
}

FileSet REDEvad::seriesInputs(const ImgDescrList &list, const QString &qsImgDir,
                              const std::string &sListFile) const {
  FileSet inputs;
  inputs.add(sListFile);
  for (unsigned i = 0; i < list.size(); ++i) {
    const std::string &sName = list[i].m_sName;
    if (sName.empty()) continue;
    const std::string sPath = sName[0] == '/' ? sName : localName(qsImgDir) + sName;
    inputs.add(sPath);
    // Its segmentation map and calibration are inputs of the run too.
    for (const std::string &sSide : imageSideFiles(sPath, m_nGPFrame)) inputs.add(sSide);
  }
  for (const Detector &d : m_vDetectors)
    for (const std::string &f : d->model().sourceFiles) inputs.add(f);
  return inputs;
}

void REDEvad::runSeries(ImgDescrList &idlList, const QString &sImgDir, const QString &sResultFile,
                        const QString &sResultDir, const QString &sTextResultFile,
                        const std::string &sListFile) {
  WindowAction action(*this, WindowAction::Run, "The series", "Starting the series ...");
  if (action.refused()) return;
  // Without a loaded detector nothing would be searched: no image runs and
  // no result file is touched.
  if (!anyDetectorLoaded()) {
    reportErr() << "ERROR: no detector is loaded, so the series was not run." << std::endl;
    m_bSeriesFailed = true;
    return;
  }
  m_qsTextResultFile = sTextResultFile; // read by every image of the series
  m_seriesInputs = seriesInputs(idlList, sImgDir, sListFile);
  const unsigned n = idlList.size();
  unsigned nDetections = 0;
  // Headless, the images run side by side, each on a run of its own;
  // whatever shows a run in the window keeps them one after another.
  std::vector<std::unique_ptr<PreparedIDLImage>> prepared(n);
  IDLImagePreparer prepare;
  if (seriesRunsSideBySide())
    prepare = [&](const QString &qsPath, int i) {
      prepared[(size_t)i] = prepareIDLImage(qsPath, i);
    };
  const bool ok = runIDLSeries(
      idlList, sImgDir, sResultFile, sResultDir, sTextResultFile, m_bWriteResults || m_bWriteSegs,
      m_seriesInputs,
      [&](const QString &qsPath, int i, const QString &qsDir, std::vector<Hypothesis> &vHypos,
          ImgDescr &idInitial, ImgDescr &idTight, std::string &sTextLines, OutputSet &files) {
        action.progress(QString("Series: image %1 of %2: %3 ...").arg(i + 1).arg(n).arg(qsPath));
        std::unique_ptr<PreparedIDLImage> image = std::move(prepared[(size_t)i]);
        IDLImageOutput local;
        if (image) {
          // Its messages where the image comes in the list, then its files.
          image->recording->replay();
          vHypos = image->vHypos;
          idInitial.m_vRects = image->idInitial.m_vRects;
          idTight.m_vRects = image->idTight.m_vRects;
        } else {
          recogniseIDLImage(qsPath, i, vHypos, idInitial, idTight, false, local);
        }
        const IDLImageOutput &output = image ? image->output : local;
        // The image's own files; its text lines go with the result list.
        const bool written = writeIDLImageFilesOf(qsDir, output, &files);
        if (output.bText) sTextLines = output.sTextLines;
        m_vHypos.clear();
        nDetections += (unsigned)vHypos.size();
        if (!written) return SeriesImageOutcome::writeFailed;
        return output.bRead ? SeriesImageOutcome::done : SeriesImageOutcome::unreadable;
      },
      prepare, [this] { return m_bQuitAsked; });
  m_seriesInputs = FileSet();
  if (!ok) m_bSeriesFailed = true;
  const QString images = QString("%1 image%2").arg(n).arg(n == 1 ? "" : "s");
  if (!ok)
    action.setResult("Series stopped.");
  else
    action.setResult(QString("Series done: %1, %2 detection%3.")
                         .arg(images).arg(nDetections).arg(nDetections == 1 ? "" : "s"));
}

bool REDEvad::seriesRunsSideBySide() const {
  const bool verification = m_veriParams.params() && m_veriParams.params()->m_bDoVerif;
  return !m_bShowGUI && !verification && !m_bDisplayVS && !m_bDisplayMultiCue && !m_bShowIntPts;
}

std::unique_ptr<PreparedIDLImage> REDEvad::prepareIDLImage(const QString &qsPath, int nImgNumber) {
  std::unique_ptr<PreparedIDLImage> image(new PreparedIDLImage);
  ImageRun &r = image->run;
  r.m_bMakePatches = false;  // nothing of this run is shown
  r.m_vvPoints.resize(m_nNumCues);
  r.m_vvPointsMirrored.resize(m_nNumCues);
  r.m_vvFeatures.resize(m_nNumCues);
  r.m_vvFeaturesMirrored.resize(m_nNumCues);
  for (const Detector &d : m_vDetectors)
    r.m_vDetectors.push_back(d.copyForRun(&r.m_mMatchInfoCache1, &r.m_mMatchInfoCache2));
  ImageRunScope scope(r);
  image->recording.reset(new ReportRecording);
  recogniseIDLImage(qsPath, nImgNumber, image->vHypos, image->idInitial, image->idTight, false,
                    image->output);
  image->recording->stop();
  // Only what the series takes stays: the run's images and features go;
  // the memory they leave is taken up by the images running beside it
  // (the series gives it back at its end).
  r = ImageRun();
  return image;
}

void REDEvad::processTestImgIDL(QString qsFileName, int nImgNumber, QString qsResultDir,
                                std::vector<Hypothesis> &vResultHypos, ImgDescr &idInitial,
                                ImgDescr &idTight, bool bDisplayResults) {
  WindowAction action(*this, WindowAction::Run, "Processing an image of a series");
  if (action.refused()) return;
  IDLImageOutput output;
  recogniseIDLImage(qsFileName, nImgNumber, vResultHypos, idInitial, idTight, bDisplayResults,
                    output);
  writeIDLImageOutput(qsResultDir, output);
}

void REDEvad::recogniseIDLImage(QString qsFileName, int nImgNumber,
                                std::vector<Hypothesis> &vResultHypos, ImgDescr &idInitial,
                                ImgDescr &idTight, bool bDisplayResults, IDLImageOutput &output) {
  WindowAction action(*this, WindowAction::Run, "Processing an image of a series");
  if (action.refused()) return;
  vResultHypos.clear();
  std::vector<Hypothesis> vTight;
  std::vector<OpGrayImage> &vImgSegment = output.vImgSegment, &vImgPFig = output.vImgPFig,
                           &vImgPGnd = output.vImgPGnd;
  processTestImgBothDir(qsFileName, nImgNumber, vResultHypos, vTight, vImgSegment, vImgPFig,
                        vImgPGnd, bDisplayResults);
  // Named from this image's path (what loadImage keeps as m_sImgName), so
  // that an image that could not be read never overwrites the files of the
  // image before it.
  output.sImgName = localName(QFileInfo(qsFileName).fileName());
  output.bRead = run().m_bImageRead;
  // One that could not be read (reported) has no entries, lines or files.
  if (!output.bRead) {
    fillResultEntries({}, {}, false, idInitial, idTight);
    return;
  }

  fillResultEntries(vResultHypos, vTight, m_bDoMDL || m_bRejectPFig, idInitial, idTight);
  // The text lines (their ground-plane construction drawn into the source
  // view); the file gets them with the image's other files.
  output.bText = m_bWriteResults || m_bWriteSegs;
  if (output.bText)
    output.sTextLines = idlTextLines(nImgNumber, vResultHypos,
                                     [this](const Hypothesis &h) { return groundPlaneOf(h); });
  displayRecoResults(vResultHypos, vImgSegment, vImgPFig, vImgPGnd, bDisplayResults);

  // With verification on, the result entries hold the verified boxes only.
  std::vector<Hypothesis> vVerifiedHypos, vVerifiedHyposTight;
  std::vector<QImage> vCutOuts;
  if (verifyAndDrawHypos(vResultHypos, vTight, vImgSegment, vImgPFig, vImgPGnd, vVerifiedHypos,
                         vVerifiedHyposTight, vCutOuts))
    fillResultEntries(vVerifiedHypos, vVerifiedHyposTight, true, idInitial, idTight);

  output.encoded = encodeIDLImages(m_bWriteResults, m_bWriteSegs, sourceView()->shownImage(),
                                   vImgSegment, run().m_imgGray.width(),
                                   run().m_imgGray.height());
}

bool REDEvad::writeIDLImageOutput(const QString &qsResultDir, const IDLImageOutput &output) {
  if (output.bText && !appendIDLText(localName(m_qsTextResultFile), output.sTextLines))
    return false;
  return writeIDLImageFilesOf(qsResultDir, output);
}

bool REDEvad::writeIDLImageFilesOf(const QString &qsResultDir, const IDLImageOutput &output,
                                   OutputSet *into) {
  // An image that could not be read (reported) has no view to save.
  return !output.bRead ||
         writeIDLImageFiles(localName(qsResultDir), output.sImgName, m_bWriteResults,
                            m_bWriteSegs, output.encoded, output.vImgSegment, output.vImgPFig,
                            output.vImgPGnd, m_seriesInputs, into);
}

void REDEvad::processImageSeries() {
  WindowAction action(*this, WindowAction::Run, "The image series");
  if (action.refused()) return;
  runImageSeries(this, DIR_IMAGES, DIR_RESULTS,
                 [this](const QString &qsPath, int k, std::ofstream &ofile, SeriesImageResult &r) {
                   processTestImgStd(qsPath, k, m_vHypos, r.vImgSegment, r.vImgPFig, r.vImgPGnd,
                                     ofile, false);
                   r.vHypos = m_vHypos;
                   r.nGrayWidth = run().m_imgGray.width();
                   r.nGrayHeight = run().m_imgGray.height();
                   r.sourceView = m_imgSource->pixmap();
                 },
                 [this] { return m_bQuitAsked; });
}

GroundPlaneResult REDEvad::groundPlaneOf(const Hypothesis &h) {
  if (!run().m_bCalibLoaded) return GroundPlaneResult();
  float fObjHeight = 0.0f;
  std::string sPose;
  if (h.nCategory >= 0 && h.nCategory < static_cast<int>(m_vDetectors.size()))
    if (const DetectorGUI *det = m_vDetectors[h.nCategory].params()) {
      sPose = det->m_qsPose.toStdString();
      fObjHeight = det->m_fObjHeight;
    }
  const GroundPlaneResult g = groundPlaneConstruction(run().m_calibration, h, fObjHeight, sPose, m_fWorldScale);
  drawGroundPlaneConstruction(*sourceView(), g);
  return g;
}
