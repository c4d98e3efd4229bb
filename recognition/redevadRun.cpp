// The recognition run of one test image: features, matching, voting by
// every detector, resampling, selection, overlap rejection, result images,
// the final listing and the timing table.
#include "redevad.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <memory>
#include <utility>
#include <sys/resource.h>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/widgets/qtClusterView.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/runSteps.h"
#include "recognition/windowAction.h"

namespace {

// Processor time (user plus system) and wall-clock time of one moment.
struct Stamp {
  float cpu = 0;
  time_t wall = 0;
};

// A run of its own (an image of a parallel series) counts its own thread's
// time, which is all of its work, not that of the images beside it.
Stamp takeStamp(bool ownThread) {
  struct rusage usage;
  getrusage(ownThread ? RUSAGE_THREAD : RUSAGE_SELF, &usage);
  Stamp s;
  s.cpu = (float)((double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
  s.wall = time(nullptr);
  return s;
}

void printTimingRow(const char *label, const Stamp &from, const Stamp &to) {
  reportOut() << label << std::setw(12) << (to.cpu - from.cpu) << "s (system), "
              << (long)(to.wall - from.wall) << "s (user)" << std::endl;
}

void printNumbered(unsigned i) { reportOut() << "  " << std::setw(2) << i + 1 << ". "; }

}  // namespace

void REDEvad::processTestImg(QString qsFileName, int nImgNumber,
                             std::vector<Hypothesis> &vResultHyposSingle,
                             std::vector<Hypothesis> &vResultHyposTight,
                             std::vector<OpGrayImage> &vImgSegment,
                             std::vector<OpGrayImage> &vImgPFig,
                             std::vector<OpGrayImage> &vImgPGnd, bool bDisplayResults) {
  WindowAction action(*this, WindowAction::Run, "Processing an image");
  if (action.refused()) return;
  processTestImgBothDir(qsFileName, nImgNumber, vResultHyposSingle, vResultHyposTight,
                        vImgSegment, vImgPFig, vImgPGnd, bDisplayResults);
}

void REDEvad::processTestImgBothDir(QString qsFileName, int,
                                    std::vector<Hypothesis> &vResultHyposSingle,
                                    std::vector<Hypothesis> &vResultHyposTight,
                                    std::vector<OpGrayImage> &vImgSegment,
                                    std::vector<OpGrayImage> &vImgPFig,
                                    std::vector<OpGrayImage> &vImgPGnd, bool bDisplayResults) {
  WindowAction action(*this, WindowAction::Run, "Processing an image");
  if (action.refused()) return;
  Stamp stamp[7];
  stamp[0] = takeStamp(inOwnRun());
  // Nothing of the previous image survives: points, features and the
  // matches the detectors share.
  run().m_vPatches.clear();
  run().m_vPoints.clear();
  for (unsigned k = 0; k < m_nNumCues && k < run().m_vvPoints.size(); k++) {
    run().m_vvPoints[k].clear();
    run().m_vvFeatures[k].clear();
    run().m_vvPointsMirrored[k].clear();
    run().m_vvFeaturesMirrored[k].clear();
  }
  run().m_mMatchInfoCache1.clear();
  run().m_mMatchInfoCache2.clear();

  if (m_bShowTxtSteps) reportOut() << "  Extracting image features..." << std::endl;
  // No patch of a run is shown (the run's extraction opens no patch
  // browser): its features come without them, in the window as headless.
  const bool makePatches = run().m_bMakePatches;
  run().m_bMakePatches = false;
  processImage(qsFileName);
  run().m_bMakePatches = makePatches;
  stamp[1] = takeStamp(inOwnRun());
  // An image that could not be read (reported) was not searched: nothing
  // is matched, listed or timed as for one that was.
  if (!run().m_bImageRead) {
    vResultHyposSingle.clear();
    vResultHyposTight.clear();
    vImgSegment.clear();
    vImgPFig.clear();
    vImgPGnd.clear();
    return;
  }

  if (m_bShowTxtSteps) reportOut() << "  Comparing image patches with all matches..." << std::endl;
  whileWindowPaints([this] { compareFeatures(); });
  stamp[2] = takeStamp(inOwnRun());

  vResultHyposSingle.clear();
  vResultHyposTight.clear();
  vImgSegment.clear();
  vImgPFig.clear();
  vImgPGnd.clear();

  // Without any detector there is no panel to read: the default values.
  const RecoValues reco = m_recoParams.params() ? m_recoParams.params()->values() : RecoValues();
  const float step = reco.scaleStep, sMin = reco.scaleMin, sMax = reco.scaleMax;
  const int W = run().m_imgGray.width(), H = run().m_imgGray.height();

  for (unsigned i = 0; i < m_nNumDetectors; i++) {
    if (run().m_bCalibLoaded)
      runDetectors()[i].setCalibration(run().m_calibration);
    else
      runDetectors()[i]->m_bCalibrated = false;
  }

  const float lo = sMin - step / 2, hi = sMax + step / 2;
  const int nSteps = scaleStepCount(sMin, sMax, step);
  run().m_vsm.setRecoParams(reco);
  run().m_vsm.createVotingSpace(W, H, 10, lo, hi, nSteps, false);

  // The hypotheses with their segmentations and detector indices, kept in
  // step until the selection.
  std::vector<Segmentation> vSegs;
  std::vector<unsigned> vDetIdx;
  for (unsigned i = 0; i < m_nNumDetectors; i++) {
    Detector &d = runDetectors()[i];
    if (m_bShowTxtSteps) {
      if (m_bShowTxtDetails) reportOut() << std::endl;
      const DetectorGUI *g = d.params();
      reportOut() << "  Applying detector " << i + 1 << " for '"
                  << (g ? g->m_qsCategory.toStdString() : std::string()) << "/"
                  << (g ? g->m_qsPose.toStdString() : std::string()) << "'..." << std::endl;
    }
    std::vector<Hypothesis> hypos;
    std::vector<Segmentation> segs;
    auto vote = [&] {
      d.processTestImg(W, H, 10, hypos, segs, m_bDisplayVS, false, m_bShowTxtVoting,
                       m_bShowTimings);
    };
    // Showing the voting space draws into the window: then not beside it.
    if (m_bDisplayVS)
      vote();
    else
      whileWindowPaints(vote);
    if (m_bShowTxtDetails)
      reportOut() << "  adding the result hypothesis to the list..." << std::endl
                  << "    #hypos: " << hypos.size() << std::endl
                  << "    #segm:  " << segs.size() << std::endl;
    // A detector owes one segmentation per hypothesis; an unpaired
    // hypothesis gets an empty one rather than a neighbour's.
    for (size_t j = 0; j < hypos.size(); j++) {
      hypos[j].nCategory = (int)i;
      vResultHyposSingle.push_back(hypos[j]);
      vSegs.push_back(j < segs.size() ? std::move(segs[j]) : Segmentation());
      vDetIdx.push_back(i);
    }
  }
  stamp[3] = takeStamp(inOwnRun());

  auto resamplingOn = [&](const Hypothesis &h) {
    const RecoGUI *r = getRecoParams(h.nCategory).params();
    return r && r->m_bResample;
  };
  // Each hypothesis is resampled on its own (the descriptions of the image
  // they share give the same values whoever made them): side by side, each
  // one's lines kept and printed in the hypotheses' order.
  std::vector<size_t> vResample;
  for (size_t j = 0; j < vResultHyposSingle.size(); j++)
    if (resamplingOn(vResultHyposSingle[j])) vResample.push_back(j);
  const bool resampled = !vResample.empty();
  std::vector<std::unique_ptr<ReportRecording>> vLines(vResample.size());
  std::vector<char> vFailed(vResample.size(), 0);
  // Printed in order up to the first hypothesis that failed (out of memory),
  // as one after another would have printed them.
  auto replayLines = [&] {
    for (size_t k = 0; k < vLines.size(); k++) {
      if (vLines[k]) vLines[k]->replay();
      if (vFailed[k]) break;
    }
  };
  // As many at once as their features fit in a memory budget (a Patch
  // feature takes 4 kB, and a busy image's hypotheses predict thousands of
  // regions each); the threads fewer lanes leave free help describe.
  const double kResamplingBudget = 160e6;  // bytes
  double largest = 1;
  for (size_t j : vResample) largest = std::max(largest, resamplingBytes(vResultHyposSingle[j]));
  const size_t lanes = std::min(vResample.size(), (size_t)std::max(1.0, kResamplingBudget / largest));
  std::atomic<size_t> nextHypothesis{0};
  std::atomic<bool> failed{false};
  auto resampleOne = [&](size_t k) {
    const size_t j = vResample[k];
    Hypothesis &h = vResultHyposSingle[j];
    vLines[k].reset(new ReportRecording);
    try {
      if (m_bShowTxtDetails)
        reportOut() << "  Resampling hypothesis " << j << "..." << std::endl
                    << "    (x,y,s) = (" << h.x << "," << h.y << "," << h.dScale << ")"
                    << std::endl;
      resampleHypothesis(h, vSegs[j]);
    } catch (...) {
      vLines[k]->stop();
      vFailed[k] = 1;
      failed = true;
      throw;
    }
    vLines[k]->stop();
  };
  // The learnt figures are laid before the lanes start (laid inside one,
  // the other lanes would wait for it).
  for (size_t j : vResample)
    for (const VSM &v : runDetectors()[(size_t)vResultHyposSingle[j].nCategory]->m_vVSMs)
      v.prepareObjectFigure();
  try {
    // Each lane takes the next hypothesis when it is free.
    whileWindowPaints([&] {
      parallelForEach(lanes, [&](size_t) {
        for (size_t k; !failed && (k = nextHypothesis++) < vResample.size();) resampleOne(k);
      });
    });
  } catch (...) {
    replayLines();
    throw;
  }
  replayLines();
  if (resampled && m_bShowTxtDetails) {
    reportOut() << "=======================================" << std::endl
                << "Hypothesis scores after resampling:" << std::endl;
    for (size_t i = 0; i < vResultHyposSingle.size(); i++)
      if (resamplingOn(vResultHyposSingle[i])) {
        printNumbered((unsigned)i);
        printHypothesisMDL(vResultHyposSingle[i]);
      }
    reportOut() << "=======================================" << std::endl << std::endl;
  }
  stamp[4] = takeStamp(inOwnRun());

  // Score order for the savings rule without MDL; equal scores keep the
  // detectors' order.
  if (!m_bDoMDL && m_bRejectPFig) sortByMDLScore(vResultHyposSingle, vSegs, vDetIdx);
  std::vector<int> vIdx;
  for (size_t i = 0; i < vResultHyposSingle.size(); i++) vIdx.push_back((int)i);
  if (m_bDoMDL) {
    const float threshold = resampled ? m_fMinPFigResampled : m_fMinPFig;
    if (m_bShowTxtSteps) reportOut() << "  Performing MDL Selection..." << std::endl;
    // A detector may judge its hypotheses' savings per vote again on what
    // each keeps beside those selected before it: a repeated part of an
    // object found next to a true one shares its pixels, which count for
    // it only until the true one is selected.
    auto keeps = [&](const Hypothesis &h, float score) {
      if (h.nCategory < 0 || (unsigned)h.nCategory >= m_nNumDetectors) return true;
      const DetectorModel &m = runDetectors()[(size_t)h.nCategory]->model();
      return !m.checksSelectedSavings() || m.savingsPerVoteReached(h, score);
    };
    vResultHyposSingle = run().m_vsm.doMDLSelection(vResultHyposSingle, vSegs, threshold, m_fWeightPFig,
                                              vIdx, false, m_bShowTxtMDL, keeps);
  }
  stamp[5] = takeStamp(inOwnRun());

  if (m_bShowTxtSteps) reportOut() << "  Checking for overlapping hypotheses..." << std::endl;
  const bool verification = m_veriParams.params() && m_veriParams.params()->m_bDoVerif;
  // Verification draws on the source view and reads the result planes, and
  // the result list shows them.
  const bool unread = m_bResultsUnread && !verification && !m_bDisplayMultiCue;
  if (!unread) {
    sourceView()->loadImage(run().m_qimgSource, run().m_imgGray);
    sourceView()->display();
  }
  letEventsRun();

  // Earlier hypotheses win: each one is checked against those accepted
  // before it. With "Draw Tight BBoxes" each accepted hypothesis also shows
  // the tight box of its segmentation.
  std::vector<Hypothesis> vAccepted;
  std::vector<int> vAcceptedIdx;
  std::vector<size_t> vTightOf;  // the segmentation of each drawn box
  for (size_t i = 0; i < vResultHyposSingle.size() && i < vIdx.size(); i++) {
    const int idx = vIdx[i];
    if (idx < 0 || (size_t)idx >= vDetIdx.size()) continue;
    Detector &d = runDetectors()[vDetIdx[(size_t)idx]];
    const RecoGUI *r = getRecoParams((int)vDetIdx[(size_t)idx]).params();
    const int w0 = r ? r->m_nObjWidth : 0, h0 = r ? r->m_nObjHeight : 0;
    const Hypothesis h = withObjectBox(vResultHyposSingle[i], w0, h0);
    if (m_bRejectOverlap && overlapsAccepted(h, vAccepted, m_fMaxOverlap)) continue;
    int left, top, wd, hd;
    drawnObjectBox(h, w0, h0, left, top, wd, hd);
    vAccepted.push_back(h);
    vAcceptedIdx.push_back(idx);
    if (unread) continue;
    const QColor colour = d.params() ? d.params()->m_qcColor : QColor(Qt::red);
    sourceView()->drawRect(left, top, wd, hd, colour, true);
    if (m_bDrawTightBB) drawTightBox(vSegs[(size_t)idx]);
    // Kept so that switching "Draw Tight BBoxes" redraws at once.
    Hypothesis drawn;
    drawn.nBoxX1 = left, drawn.nBoxY1 = top, drawn.nBoxWidth = wd, drawn.nBoxHeight = hd;
    run().m_vRunBoxes.push_back(drawn);
    run().m_vRunBoxColours.push_back(colour);
    vTightOf.push_back((size_t)idx);
  }
  // The tight boxes of the drawn hypotheses, side by side.
  std::vector<Hypothesis> &vTight = run().m_vRunTightBoxes;
  vTight.assign(vTightOf.size(), Hypothesis());
  parallelFor(vTightOf.size(), [&](size_t k) {
    const Segmentation &s = vSegs[vTightOf[k]];
    const OpGrayImage segImg = s.getSegImg();
    if (segImg.getMax() > 0) vTight[k] = computeTightBBox(segImg, s.x0, s.y0);
  });
  vResultHyposSingle = vAccepted;
  vIdx = vAcceptedIdx;
  run().m_bRunBoxesShown = true;
  letEventsRun();

  if (m_bShowTxtSteps) reportOut() << "  Preparing result output..." << std::endl;
  std::vector<OpGrayImage> vThumbs, vViewImgs;
  std::vector<int> vViewNums;
  // Images of the test image's size for the files and the verification;
  // those only shown stay at the size of their window, each placed into
  // the test image as the display shows it (made for one hypothesis at a
  // time, not for all of them at once).
  const bool onlyShown = bDisplayResults && !verification && !m_bWriteSegs;
  const bool keepFullSeg = verification || m_bWriteSegs || (m_bDisplaySegment && !onlyShown);
  const bool keepFullSupport =
      verification || m_bWriteSegs || (m_bDisplaySupport && !onlyShown);
  run().m_vResultPlaces.clear();
  run().m_bSegsPlaced = m_bDisplaySegment && onlyShown;
  run().m_bSupportPlaced = m_bDisplaySupport && onlyShown;
  for (size_t k = 0; k < vResultHyposSingle.size(); k++) {
    const Segmentation &s = vSegs[(size_t)vIdx[k]];
    if (m_bShowTxtDetails) reportOut() << ".." << std::flush;
    run().m_vResultPlaces.push_back(QRect(s.x0, s.y0, s.fullWidth, s.fullHeight));
    if (unread) {
      vImgSegment.emplace_back();
      vImgPFig.emplace_back();
      vImgPGnd.emplace_back();
      continue;
    }
    const OpGrayImage seg = s.getSegImg();
    vImgSegment.push_back(keepFullSeg ? s.getFullImg(seg) : seg);
    vImgPFig.push_back(keepFullSupport ? s.getFullImg(s.getPFigImg()) : s.getPFigImg());
    vImgPGnd.push_back(keepFullSupport ? s.getFullImg(s.getPGndImg()) : s.getPGndImg());
    if (m_bDisplayMultiCue) {
      const OpGrayImage fullSeg = s.getFullImg(seg);
      vThumbs.push_back(fullSeg.opRescaleToWidth(100));
      vViewImgs.push_back(s.getFullImg(s.getPFigImg()));
      vViewImgs.push_back(fullSeg);
      // Numbered as the final hypotheses are listed on the terminal.
      vViewNums.push_back((int)k + 1);
      vViewNums.push_back((int)k + 1);
      if (m_bShowTxtDetails) reportOut() << "  Displaying visualizations..." << std::endl;
      m_viewResults->loadImageSets(vThumbs, "Hypo", vViewImgs, vViewNums);
      m_viewResults->show();
    }
  }

  vResultHyposTight = vResultHyposSingle;
  vSegs.clear();
  stamp[6] = takeStamp(inOwnRun());

  std::ostream &out = reportOut();
  out << "=======================================" << std::endl << "Final Hypotheses:" << std::endl;
  for (size_t i = 0; i < vResultHyposSingle.size(); i++) {
    const Hypothesis &h = vResultHyposSingle[i];
    printNumbered((unsigned)i);
    printHypothesisMDL(h);
    if (run().m_bCalibLoaded) {
      if (h.dDist < 0)
        out << "         distance=INFINITY" << std::flush;
      else
        out << "         distance=" << h.dDist << "m" << std::flush;
      if (h.dSize < 0)
        out << ", size=INFINITE" << std::endl;
      else
        out << ", size=" << h.dSize << "m" << std::endl;
    }
  }
  out << "=======================================" << std::endl << std::endl;

  if (m_bShowTimings) {
    out << "----------------------" << std::endl << "Time spent for..." << std::endl;
    printTimingRow("  Feature extraction: ", stamp[0], stamp[1]);
    printTimingRow("  Matching          : ", stamp[1], stamp[2]);
    printTimingRow("  Detectors         : ", stamp[2], stamp[3]);
    if (resampled) printTimingRow("  Resampling        : ", stamp[3], stamp[4]);
    printTimingRow("  MDL Selection     : ", stamp[4], stamp[5]);
    printTimingRow("  Postprocessing    : ", stamp[5], stamp[6]);
    printTimingRow("  TOTAL             : ", stamp[0], stamp[6]);
    out << "----------------------" << std::endl << std::endl;
  }
}
