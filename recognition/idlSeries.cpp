#include "recognition/idlSeries.h"

#include "ImageContent/report.h"
#include "recognition/imageSeries.h"
#include "recognition/outside/fileDialogs.h"
#include "recognition/outside/qtResizeImg.h"
#include "recognition/resultFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

const double kDegToRad = 0.017453292519943295;

bool finite3(const FeatureVector &v) {
  if (v.numDims() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Halves away from zero, as the drawing positions are rounded.
int roundToPixel(double v) {
  const double r = std::round(v);
  return r > 2e9 ? 2000000000 : (r < -2e9 ? -2000000000 : static_cast<int>(r));
}

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

bool askIDLSeriesFiles(QWidget *parent, const QString &qsImagesDir, const QString &qsResultsDir,
                       bool bWriting, IDLSeriesFiles &files) {
  files = IDLSeriesFiles();
  files.qsExpFile = FileDialogs::getOpenFileName(parent, "Select Experiment File (IDL)",
                                                 qsImagesDir,
                                                 "Experiment files (*.idl);;All files (*.*)");
  if (files.qsExpFile.isEmpty()) {
    reportErr() << "ERROR: No experiment file selected!" << std::endl;
    return false;
  }
  files.qsResultFile = FileDialogs::getSaveFileName(parent, "Select Result File", qsResultsDir,
                                                    "Result files (*.idl);;All files (*.*)");
  if (bWriting) {
    files.qsSaveDir = FileDialogs::getExistingDirectory(
        parent, "Select directory for result images", qsResultsDir);
    if (files.qsSaveDir.isEmpty()) return false;
    files.qsTextResultFile = FileDialogs::getSaveFileName(
        parent, "Select Result Text File", files.qsSaveDir, "Result files (*.txt);;All files (*.*)");
    if (files.qsTextResultFile.isEmpty()) return false;
  }
  return true;
}

void runIDLSeries(ImgDescrList &idlExperiment, const QString &qsImgDir,
                  const QString &qsResultFile, const QString &qsSaveDir,
                  const QString &qsTextResultFile, bool bWriting, const IDLImageRunner &runImage) {
  const std::string sResultFile = qsResultFile.toStdString();
  {
    std::ofstream result(sResultFile.c_str(), std::ios::trunc);
    if (!result) {
      reportErr() << "ERROR: Couldn't open file " << sResultFile << "!" << std::endl;
      return;
    }
  }
  if (bWriting) {
    if (qsSaveDir.isEmpty()) {
      reportErr() << "ERROR: Result dir requested, but dir name is empty!" << std::endl;
      return;
    }
    if (!QFileInfo(qsSaveDir).isDir()) {
      reportOut() << "  Creating result directory..." << std::endl;
      if (!QDir().mkdir(qsSaveDir)) {
        reportErr() << "Error in REDEvad::performIDLTestSeries(): Couldn't create result directory '"
                    << qsSaveDir.toStdString() << "'!" << std::endl;
        return;
      }
    }
    if (qsTextResultFile.isEmpty()) {
      reportErr() << "ERROR: Result dir requested, but text result file is empty!" << std::endl;
      return;
    }
    std::ofstream text(qsTextResultFile.toStdString().c_str(), std::ios::trunc);
    if (!text)
      reportErr() << "Error in REDEvad::performIDLTestSeries(): Couldn't open file '"
                  << qsTextResultFile.toStdString() << "'!" << std::endl;
  }

  ImgDescrList idInitial = idlExperiment;
  ImgDescrList idTight = idlExperiment;
  std::vector<std::vector<Hypothesis>> vvHypos(idlExperiment.size());
  reportOut() << "    Debugging info for idlExperiment:" << std::endl;
  idlExperiment.print();

  const unsigned n = idlExperiment.size();
  for (unsigned i = 0; i < n; ++i) {
    reportOut() << "  Processing image " << i + 1 << " of " << n << "..." << std::endl
                << std::endl;
    const std::string sName = idlExperiment[i].m_sName;
    if (sName.empty()) continue;
    const std::string sPath = sName[0] == '/' ? sName : qsImgDir.toStdString() + sName;
    idInitial[i].m_sName = sPath;
    idTight[i].m_sName = sPath;
    runImage(QString::fromStdString(sPath), static_cast<int>(i), qsSaveDir, vvHypos[i],
             idInitial[i], idTight[i]);
    idInitial.save(sResultFile);
  }
  idInitial.save(sResultFile);
  reportOut() << "================================" << std::endl;
}

Rect rectFromHypothesis(const Hypothesis &h, double score) {
  Rect r;
  r.x1 = h.nBoxX1;
  r.y1 = h.nBoxY1;
  r.x2 = h.nBoxX1 + h.nBoxWidth;
  r.y2 = h.nBoxY1 + h.nBoxHeight;
  r.score = std::isfinite(score) ? score : 0.0;
  r.tag = h.nTag;
  return r;
}

void fillResultEntries(const std::vector<Hypothesis> &vResult,
                       const std::vector<Hypothesis> &vTight, bool bScoreMDL,
                       ImgDescr &idInitial, ImgDescr &idTight) {
  idInitial.m_vRects.clear();
  idTight.m_vRects.clear();
  for (size_t k = 0; k < vResult.size(); ++k) {
    const double score = bScoreMDL ? vResult[k].dScoreMDL : vResult[k].dScore;
    idInitial.m_vRects.push_back(rectFromHypothesis(vResult[k], score));
    if (k < vTight.size()) idTight.m_vRects.push_back(rectFromHypothesis(vTight[k], score));
  }
}

bool poseFacingAngle(const std::string &sPose, bool bFlipped, double &angle) {
  const std::string::size_type p = sPose.find("az");
  if (p == std::string::npos) return false;
  const int a = std::atoi(sPose.substr(p + 2, 3).c_str());
  double deg = -a;
  if (bFlipped) deg = 180 - deg;
  deg += 90;
  angle = deg * kDegToRad;
  return true;
}

GroundPlaneResult groundPlaneConstruction(Calibration &cal, const Hypothesis &h,
                                          float fObjHeight, const std::string &sPose,
                                          float fWorldScale) {
  GroundPlaneResult g;
  // 1. The foot point and the ground under it.
  g.Fx = h.x;
  g.Fy = h.y + h.nBoxHeight / 2;
  FeatureVector F(3, 1.0f);
  F[0] = static_cast<float>(g.Fx);
  F[1] = static_cast<float>(g.Fy);
  FeatureVector G;
  if (!cal.posOnGroundPlane(F, G) || !finite3(G)) return g;
  g.G = G;
  g.ground = G;
  // 2. The ground's normal there.
  const FeatureVector N = cal.projectIntoGroundPlane(F);
  // 3. The head point at the object's height above the ground point.
  // Without a positive world scale the height has no length in the world.
  if (!(fWorldScale > 0) || !std::isfinite(fObjHeight) || !finite3(N)) return g;
  const FeatureVector H = G + N * (fObjHeight / fWorldScale);
  if (!finite3(H)) return g;
  g.H = H;
  // 4. Its image point.
  FeatureVector Hi;
  g.bHead = cal.world2Img(H, Hi);
  if (g.bHead) {
    g.Hix = Hi[0];
    g.Hiy = Hi[1];
  }
  // 5. The top point seen on the upright plane through the ground point:
  // G becomes the object's top as the box shows it.
  FeatureVector T(3, 1.0f);
  T[0] = static_cast<float>(h.x);
  T[1] = static_cast<float>(h.y - h.nBoxHeight / 2);
  cal.prepareMatrices();
  const FeatureVector P = cal.m_vGP;
  FeatureVector V(4);
  FeatureVector top = g.G;
  if (cal.intersectWithPlane(T, P, top, V) && finite3(top)) g.G = top;
  // 6.-8. The facing direction from the pose's azimuth.
  double angle = 0;
  if (!poseFacingAngle(sPose, h.bFlipped, angle)) return g;
  FeatureVector D;
  cal.rotateInGroundPlane(static_cast<float>(angle), N, D);
  if (!finite3(D)) return g;
  g.D = D;
  FeatureVector Ti;
  g.bFacing = g.bHead && cal.world2Img(H + D * (2.0f / fWorldScale), Ti);
  if (g.bFacing) {
    g.Tix = Ti[0];
    g.Tiy = Ti[1];
  }
  return g;
}

void drawGroundPlaneConstruction(QtResizeImg &view, const GroundPlaneResult &g) {
  if (!g.bHead) return;
  const int hx = roundToPixel(g.Hix), hy = roundToPixel(g.Hiy);
  view.drawLine(roundToPixel(g.Fx), roundToPixel(g.Fy), hx, hy, QColor(255, 255, 255), true);
  view.drawCross(hx, hy, QColor(200, 200, 200), true);
  if (!g.bFacing) return;
  const int tx = roundToPixel(g.Tix), ty = roundToPixel(g.Tiy);
  view.drawLine(hx, hy, tx, ty, QColor(255, 255, 255), true);
  view.drawCross(tx, ty, QColor(255, 255, 255), true);
}

std::string idlTextLine(int nImgNumber, int k, const Hypothesis &h, const FeatureVector &G,
                        const FeatureVector &H, const FeatureVector &D) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << nImgNumber << "  " << k << "  " << h.x << "  " << h.y << "  " << finiteOrZero(h.dScale)
    << "  " << h.nCategory << "  " << h.nBoxX1 << "  " << h.nBoxY1 << "  " << h.nBoxWidth << "  "
    << h.nBoxHeight << "  " << finiteOrZero(h.dScore) << "  " << finiteOrZero(h.dScoreMDL) << "  "
    << finiteOrZero(h.dDist) << "  " << finiteOrZero(h.dSize) << "  ";
  for (const FeatureVector *v : {&G, &H, &D})
    for (int i = 0; i < 3; ++i) s << finiteOrZero(i < v->numDims() ? (*v)[i] : 0.0f) << "  ";
  s << "\n";
  return s.str();
}

void appendIDLTextLines(const std::string &sTextFile, int nImgNumber,
                        const std::vector<Hypothesis> &vHypos,
                        const std::function<GroundPlaneResult(const Hypothesis &)> &ground) {
  std::ofstream file(sTextFile.c_str(), std::ios::app);
  if (!file) {
    reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't open file '" << sTextFile
                << "'!" << std::endl;
    return;
  }
  for (size_t k = 0; k < vHypos.size(); ++k) {
    const GroundPlaneResult g = ground ? ground(vHypos[k]) : GroundPlaneResult();
    file << idlTextLine(nImgNumber, static_cast<int>(k), vHypos[k], g.G, g.H, g.D);
  }
  file.flush();
  if (!file)
    reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't write file '" << sTextFile
                << "'!" << std::endl;
}

void writeIDLImageFiles(const std::string &sResultDir, const std::string &sImgName,
                        bool bWriteResults, bool bWriteSegs, const QPixmap &sourceView,
                        const std::vector<OpGrayImage> &vImgSegment,
                        const std::vector<OpGrayImage> &vImgPFig,
                        const std::vector<OpGrayImage> &vImgPGnd, int nGrayWidth,
                        int nGrayHeight) {
  std::string sStem = sImgName;
  const std::string::size_type dot = sStem.rfind('.');
  if (dot != std::string::npos) sStem.erase(dot);
  const std::string sBase = sResultDir + "/" + sStem;

  if (bWriteResults) {
    const std::string sName = sBase + "-detect.png";
    if (!sourceView.toImage().save(QString::fromStdString(sName), "PNG")) {
      reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't write file '" << sName
                  << "'!" << std::endl;
      reportErr() << "WARNING: Result image couldn't be saved. " << std::endl
                  << "Please make sure to enter a valid destination path." << std::endl;
    }
  }
  if (!bWriteSegs) return;
  for (size_t k = 0; k < vImgSegment.size(); ++k) {
    if (k >= vImgPFig.size() || k >= vImgPGnd.size()) break;
    const std::string sName = sBase + "-obj" + std::to_string(k + 1) + ".mat";
    ResultFiles::savePFigPGndMatlab(vImgPFig[k], vImgPGnd[k], sName); // reports its own failure
  }
  int nLeftOut = 0;
  const OpGrayImage scene = sceneSegmentationMax(nGrayWidth, nGrayHeight, vImgSegment, nLeftOut);
  const std::string sScene = sBase + "-scene-seg.png";
  if (nLeftOut > 0)
    reportErr() << "  WARNING: " << nLeftOut
                << " segmentation image(s) not of the test image's size left out of " << sScene
                << "." << std::endl;
  if (!ResultFiles::saveImage(scene, sScene))
    reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't write file '" << sScene
                << "'!" << std::endl;
}
