// Silhouette verification: the silhouettes loaded by the user, chamfer
// matching of their edge templates into a window around each hypothesis,
// rating by chamfer distance and agreement with the hypothesis's
// segmentation, a tight box from the best match and acceptance by the
// combined score and the figure support.
#include "recognition/constants.h"
#include "recognition/redevad.h"
#include "recognition/windowAction.h"
#include "recognition/verification.h"
#include "recognition/outside/widgets/qtImgBrowser.h"

#include "ImageContent/report.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <iomanip>
#include "recognition/outside/io/fileNames.h"

// Clears the loaded flag before the file dialog, so a cancelled dialog or a set of unreadable
// files leaves verification switched off until a later load reads at least one silhouette.
void REDEvad::loadSilhouettes() {
  WindowAction action(*this, WindowAction::Task, "\"Load Silhouettes\"");
  if (action.refused()) return;
  m_bSilhouettesLoaded = false;
  const QStringList files = getFileList(localName(DIR_SILHOUETTES), "Select Silhouettes");
  if (files.isEmpty()) return;
  action.working("Loading silhouettes ...");

  reportOut() << "  Loading silhouette images..." << std::endl;
  // Both point lists are rebuilt in file order, so index t in them, in m_vSilhouettes and in
  // m_vSilhouetteMasks names the same silhouette.
  m_vSilhouetteEdgePts.clear();
  m_vSilhouetteShapePts.clear();
  const VeriGUI *veri = m_veriParams.params();
  const float ts = veri->m_fTemplateScale;
  std::vector<OpGrayImage> templates, masks;
  std::vector<QImage> templateQImgs, maskQImgs;
  for (const QString &file : files) {
    QImage q;
    if (!q.load(file) || q.isNull()) {
      // Left out: the template ids follow the files that were read.
      reportErr() << "Error in REDEvad::loadSilhouettes(): Could not read silhouette file '"
                  << localName(file) << "'!" << std::endl;
      continue;
    }
    OpGrayImage A(q), B(q);
    // The width at template scale is shared by the template and the mask, so both line up pixel
    // for pixel; for example, a 100-pixel file with a template scale of 0.5 gives 50.
    const int w = (int)std::floor(B.width() * ts + 0.5f);
    B = B.opRescaleToWidth(w);
    OpGrayImage templ = B;
    // The rescaled image is reduced to two values at 213; this is the template that chamfer
    // matching places into the distance transform.
    templ.opThresholdAbove(213.0f, 0.0f, 1.0f);
    templateQImgs.push_back(templ.getQtImage(true));

    // The filled silhouette: the outline, the holes it encloses, then one
    // pixel eroded so that the outline itself is not part of it.
    OpGrayImage mask = A;
    // The mask starts from the unscaled file with a stricter cut at 254, and is rescaled only
    // after the area transform and the erosion.
    mask.opThresholdAbove(254.0f, 0.0f, 1.0f);
    mask = mask.opAreaDistanceTransform(30000);
    mask.opThresholdInside(1.0f, 2.0f, 1.0f, 0.0f);
    mask = mask.opErodeBlockMask(1, 1.0f, 0.0f);
    mask = mask.opRescaleToWidth(w);
    maskQImgs.push_back(mask.getQtImage(true));

    // Edge points come from the rescaled template, but the shape points below come from the
    // unscaled file cut at 128; only the shape points are handed back as verified templates.
    m_vSilhouetteEdgePts.push_back(ChamferMatching::prepareTemplate(templ));
    A.opThresholdAbove(128.0f, 0.0f, 1.0f);
    m_vSilhouetteShapePts.push_back(ChamferMatching::prepareTemplate(A));
    templates.push_back(templ);
    masks.push_back(mask);
  }
  // With no file read, the flag stays false and the earlier silhouette images and masks remain,
  // while both point lists are now empty.
  if (templates.empty()) return;

  m_bSilhouettesLoaded = true;
  action.setResult(QString("%1 silhouette%2 loaded.").arg(templates.size())
                       .arg(templates.size() == 1 ? "" : "s"));
  m_vSilhouettes = templates;
  m_vSilhouetteQImgs = templateQImgs;
  m_vSilhouetteMasks = masks;
  if (!m_bShowGUI) return;
  // Named after their files when every file gave a silhouette.
  QStringList names;
  // With fewer silhouettes than files, the captions could not be matched to images, so both
  // browsers get an empty caption list.
  if ((int)templates.size() == files.size())
    for (const QString &f : files) names << QFileInfo(f).fileName();
  QtImgBrowser *b1 = browser("silhouettes", 950, 0, 200, 300);
  b1->load(templateQImgs, templates, true);
  b1->setCaptions(names);
  b1->show();
  QtImgBrowser *b2 = browser("silhouette masks", 950, 330, 200, 300);
  b2->load(maskQImgs, masks, true);
  b2->setCaptions(names);
  b2->show();
}

double REDEvad::compBhattaMask(const OpGrayImage &img, const OpGrayImage &mask, int nShiftX,
                               int nShiftY) {
  return bhattacharyyaSum(img, mask, nShiftX, nShiftY);
}

// Each hypothesis gets a window cut from the run's gray image and from its segmentation, scaled so
// the object appears at template scale. Every silhouette is matched in that window, and the top
// candidates are rated by segmentation overlap. The best one gives a tight box and a
// figure-support score, and a final pass keeps only hypotheses that pass both thresholds.
void REDEvad::verifyHyposTemplate(const std::vector<Hypothesis> &vInitHypos,
                                  const std::vector<Hypothesis> &vInitHyposTight,
                                  const std::vector<OpGrayImage> &vResultImgSeg,
                                  const std::vector<OpGrayImage> &vResultImgPFig,
                                  const std::vector<OpGrayImage> &vResultImgPGnd,
                                  std::vector<Hypothesis> &vVerifiedHypos,
                                  std::vector<Hypothesis> &vVerifiedHyposTight,
                                  std::vector<EdgePtVec> &vVerifiedTemplates,
                                  std::vector<int> &vVerifiedTemplIds,
                                  std::vector<QImage> &vResultQImgs) {
  if (!m_bSilhouettesLoaded) {
    reportErr() << "Need to load verification silhouettes first!" << std::endl;
    return;
  }
  const RecoGUI *reco = m_recoParams.params();
  const VeriGUI *veri = m_veriParams.params();
  const int objW = reco ? reco->m_nObjWidth : 0, objH = reco ? reco->m_nObjHeight : 0;
  const float ts = veri->m_fTemplateScale;
  vVerifiedHypos.clear();
  vVerifiedHyposTight.clear();
  vVerifiedTemplates.clear();
  vVerifiedTemplIds.clear();
  std::ostream &out = reportOut();

  // The shortest input list sets how many hypotheses are examined; later entries of the longer
  // lists are ignored.
  const size_t n = std::min({vInitHypos.size(), vInitHyposTight.size(), vResultImgSeg.size(),
                             vResultImgPFig.size(), vResultImgPGnd.size()});
  for (size_t i = 0; i < n; i++) {
    const Hypothesis &H = vInitHypos[i];
    const Hypothesis &T = vInitHyposTight[i];
    out << "  Verifying hypothesis " << i + 1 << ": " << std::endl;

    // The window around the hypothesis, normalised to the template scale.
    const int x0 = H.nBoxX1 - objW / 2, y0 = H.nBoxY1 - objH / 2;
    // The box is padded by half the object size on each side; for example, X1 100, width 50 and
    // objW 60 give x0 70 and x1 180.
    const int x1 = H.nBoxX1 + H.nBoxWidth + objW / 2, y1 = H.nBoxY1 + H.nBoxHeight + objH / 2;
    const float s = H.dScale;
    const float f = s / ts;
    // This check runs before anything is pushed, so a hypothesis with a bad scale adds no images
    // and no result.
    if (!(s > 0.0f) || !std::isfinite(f)) {
      reportErr() << "  Error in REDEvad::verifyHyposTemplate(): hypothesis " << i + 1
                  << " has no usable scale (" << s << "); not verified." << std::endl;
      continue;
    }
    // A 110-pixel window at scale 2 with template scale 1 becomes 55 pixels wide.
    const int nW = (int)std::floor((float)(x1 - x0) / s * ts + 0.5f);
    const OpGrayImage I = OpGrayImage(run().m_imgGray.extractRegion(x0, y0, x1, y1)).opRescaleToWidth(nW);
    const OpGrayImage S =
        OpGrayImage(vResultImgSeg[i].extractRegion(x0, y0, x1, y1)).opRescaleToWidth(nW);
    // Each rated hypothesis adds four images in a fixed order: the window, the segmentation, the
    // distance transform and the match drawing.
    vResultQImgs.push_back(I.getQtImage(true));
    vResultQImgs.push_back(S.getQtImage(true));
    const OpGrayImage D = ChamferMatching::getDTImage(I, 0.3f, 0.6f);
    vResultQImgs.push_back(ChamferMatching::drawDT(D));

    // Every template at seven scales around the window's centre.
    const ScaleRange range = verificationScales(T.nBoxHeight, H.nBoxHeight);
    const float cx = I.width() * 0.5f, cy = I.height() * 0.5f;
    CandidateSet set1;
    for (size_t t = 0; t < m_vSilhouetteMasks.size(); t++)
      for (int k = 0; k < 7; k++) {
        // Here k runs from 0 to 6, so the scales go from minS to minS plus six steps, each
        // searched within 9 pixels around the placement that centres the mask.
        const float sc = range.minS + k * range.step;
        const OpGrayImage &mask = m_vSilhouetteMasks[t];
        const int px = (int)std::floor(cx - sc * mask.width() * 0.5f + 0.5f);
        const int py = (int)std::floor(cy - sc * mask.height() * 0.5f + 0.5f);
        ChamferMatching::matchTemplateOnWindow(set1, D, mask, m_vSilhouetteEdgePts[t], (int)t,
                                               px - 9, py - 9, px + 9, py + 9, sc, 2, 150);
      }
    out << "    -----------------------------------" << std::endl
        << "    Results of Chamfer verification:" << std::endl;

    // Rating by chamfer distance and agreement with the segmentation.
    const double sumS = S.getSum();
    std::vector<CombiCandidate> rated;
    CandidateSet set2;
    int count = 0;
    // Only the first 150 candidates in set1's order are rated; the rest are never looked at.
    for (auto it = set1.begin(); it != set1.end() && count < 150; ++it, ++count) {
      CombiCandidate c = *it;
      const OpGrayImage &mask = m_vSilhouetteMasks[(size_t)c.templateId];
      // The mask is brought to the candidate's scale, so the overlap is measured at the
      // candidate's top-left in window coordinates.
      const OpGrayImage M = mask.opRescaleToWidth((int)std::floor(mask.width() * c.scale + 0.5f));
      c.bh = normalisedBhattacharyya(compBhattaMask(S, M, c.rect.left(), c.rect.top()), sumS,
                                     M.getSum());
      c.comb = combinedScore(c.chamf, c.bh, veri->m_fVerChAlpha);
      rated.push_back(c);
      set2.insert(c);
    }
    printTopCandidates(set2);
    out << "    -----------------------------------" << std::endl;
    vResultQImgs.push_back(
        ChamferMatching::drawImageResult(rated, m_vSilhouetteEdgePts, 150, D));
    // No candidate at all: nothing to verify the hypothesis with.
    if (set2.empty()) continue;

    // The tight box of the best match, back in image coordinates.
    const CombiCandidate &b = *set2.begin();
    Hypothesis tight = H;
    // Window coordinates are multiplied by f = s / ts and shifted by the window origin; a left
    // edge of 10 with f 2 lands at x0 + 20.
    tight.nBoxX1 = x0 + (int)std::floor(b.rect.left() * f + 0.5f);
    tight.nBoxY1 = y0 + (int)std::floor(b.rect.top() * f + 0.5f);
    // The rectangle's right and bottom are inclusive, hence the +1 before scaling.
    tight.nBoxWidth = (int)std::floor((b.rect.right() - b.rect.left() + 1) * f + 0.5f);
    tight.nBoxHeight = (int)std::floor((b.rect.bottom() - b.rect.top() + 1) * f + 0.5f);
    tight.dScore = b.comb;
    tight.dScale = s * b.scale;

    // Figure support under the best match's mask.
    const OpGrayImage &bestMask = m_vSilhouetteMasks[(size_t)b.templateId];
    const OpGrayImage Mb =
        bestMask.opRescaleToWidth((int)std::floor(bestMask.width() * tight.dScale / ts + 0.5f));
    double sumFig = 0.0, sumArea = 0.0;
    figureSupport(Mb, vResultImgPFig[i], vResultImgPGnd[i], tight.nBoxX1, tight.nBoxY1,
                  tight.nBoxWidth, tight.nBoxHeight, sumFig, sumArea);
    // Support is divided by the squared scale, floored at m_fNormScaleMin; a scale of 2 divides
    // both sums by 4.
    if (reco && reco->m_bNormScale) {
      const double v = std::max(tight.dScale, reco->m_fNormScaleMin);
      sumFig /= v * v;
      sumArea /= v * v;
    }
    const float score = supportScore(sumFig, sumArea, veri->m_fVerWeightPFig);

    // The original box is kept beside the tight one; both carry the same scores and template id.
    Hypothesis verified = H;
    verified.dScore = b.comb;
    verified.dScoreMDL = score;
    verified.nTemplateId = b.templateId;
    tight.dScoreMDL = score;
    tight.nTemplateId = b.templateId;
    vVerifiedHypos.push_back(verified);
    vVerifiedHyposTight.push_back(tight);
    vVerifiedTemplates.push_back(m_vSilhouetteShapePts[(size_t)b.templateId]);
    vVerifiedTemplIds.push_back(b.templateId);
  }

  out << "---------------------------------------" << std::endl
      << "Hypotheses after Verification:" << std::endl;
  for (size_t k = 0; k < vVerifiedHyposTight.size(); k++) {
    out << "  " << std::setw(2) << k + 1 << ". ";
    printHypothesisMDL(vVerifiedHyposTight[k]);
  }
  out << "---------------------------------------" << std::endl;

  // Acceptance by the combined score and the figure support.
  std::vector<Hypothesis> keptH, keptT;
  std::vector<EdgePtVec> keptShapes;
  std::vector<int> keptIds;
  // Both tests must hold; because the condition is negated, a NaN score also fails and the
  // hypothesis is dropped.
  for (size_t k = 0; k < vVerifiedHypos.size(); k++) {
    if (!(vVerifiedHypos[k].dScore >= veri->m_fVerChThresh &&
          vVerifiedHypos[k].dScoreMDL >= veri->m_fVerMinPFig))
      continue;
    keptH.push_back(vVerifiedHypos[k]);
    keptT.push_back(vVerifiedHyposTight[k]);
    keptShapes.push_back(vVerifiedTemplates[k]);
    keptIds.push_back(vVerifiedTemplIds[k]);
  }
  // The four output lists are replaced together, so they stay index-aligned for the caller's
  // overlay and captions.
  vVerifiedHypos = keptH;
  vVerifiedHyposTight = keptT;
  vVerifiedTemplates = keptShapes;
  vVerifiedTemplIds = keptIds;
}
