// Features of the test image, once per distinct cue (and its mirror image
// where a detector asks for it), and their matching to every detector's
// codebooks.
#include "redevad.h"

#include <QApplication>
#include <cmath>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/model/planeConversion.h"
#include "recognition/extractionAhead.h"
#include "recognition/windowAction.h"

// Loads the image, then extracts and normalises every cue's features; an image that could not be
// read stops the run here, so nothing of the image before it is described again.
void REDEvad::processImage(QString qstr) {
  WindowAction action(*this, WindowAction::Run, "Processing an image");
  if (action.refused()) return;
  loadImage(qstr);
  // The image before it is not described again.
  if (!run().m_bImageRead) return;
  letEventsRun();
  // The loaded grey image is kept so that it can be put back after the extraction has used the
  // normalised one.
  const OpGrayImage loaded = run().m_imgGray;
  if (m_bGammaNorm) {
    if (m_bShowTxtSteps) reportOut() << "  Performing gamma normalization..." << std::endl;
    // Histogram equalisation followed by the square root of each pixel.
    OpGrayImage eq = run().m_imgGray.opHistEq();
    for (int y = 0; y < eq.height(); y++)
      for (int x = 0; x < eq.width(); x++) eq(x, y) = std::sqrt(eq(x, y));
    run().m_imgGray = eq;
  }
  collectPatches(true);
  letEventsRun();
  // Only the feature extraction sees the normalised image.
  if (m_bGammaNorm) run().m_imgGray = loaded;
}

// With process false, the collected patches are also shown in a browser.
void REDEvad::collectPatches(bool process) {
  // Every cue's extraction (and that of the mirror image where asked) runs
  // side by side; their results are then taken in the cues' order.
  const FloatPlane grey = toPlane(run().m_imgGray);
  // One task per cue, followed by its mirrored task when that cue is flipped; for example, cues 0
  // and 1 with only cue 0 flipped give (0,false), (0,true), (1,false). The later loop walks the
  // results in this same order through the counter next.
  std::vector<std::pair<unsigned, bool>> tasks;
  std::vector<CueValues> cues;
  for (unsigned k = 0; k < m_nNumCues; k++) {
    cues.push_back(m_vCues[k].values());
    tasks.push_back({k, false});
    if (m_vbCueFlipped[k]) tasks.push_back({k, true});
  }
  std::vector<FeatureCue::Extraction> runs(tasks.size());
  const bool withPatches = run().m_bMakePatches;
  // Those made ahead of the run (ExtractionAhead) are taken as they are.
  std::vector<size_t> left;
  // Matches made ahead of the run, per task; null where none were made.
  std::vector<std::shared_ptr<MatchesAlong>> along(tasks.size());
  for (size_t t = 0; t < tasks.size(); t++)
    if (!takeExtractionAhead(grey, cues[tasks[t].first], tasks[t].second, withPatches, runs[t],
                             &along[t]))
      left.push_back(t);
  // Matches made ahead stand for features none of which the foreground map
  // drops.
  std::vector<size_t> extracted(tasks.size());
  // Feature counts of the extractions taken ahead, before takeExtraction can drop any of them.
  for (size_t t = 0; t < tasks.size(); t++) extracted[t] = runs[t].ex.features.size();
  run().m_mMatchesAlong.clear();
  // Only the tasks in left are extracted here, in parallel, while the window keeps painting.
  whileWindowPaints([&] {
    parallelFor(left.size(), [&](size_t l) {
      const size_t t = left[l];
      runs[t] = FeatureCue::extract(grey, cues[tasks[t].first], tasks[t].second, withPatches);
    });
  });
  size_t next = 0;
  // Matches made ahead are kept, keyed by cue and mirror flag, only when the features taken for
  // the cue still number as many as were extracted.
  auto keepAlong = [&](size_t t, unsigned k, size_t features) {
    if (along[t] && features == extracted[t])
      run().m_mMatchesAlong[{k, tasks[t].second}] = along[t];
  };
  for (unsigned k = 0; k < m_nNumCues; k++) {
    const FeatureCue &c = m_vCues[k];
    const FeatureGUI *p = c.params();
    c.takeExtraction(std::move(runs[next]), run().m_imgGray, run().m_imgSegMap, run().m_vPoints, run().m_vvPoints[k],
                     run().m_vPatches, run().m_vvFeatures[k], m_bShowTxtDetails);
    keepAlong(next++, k, run().m_vvFeatures[k].size());
    if (m_vbCueFlipped[k]) {
      c.takeMirroredExtraction(std::move(runs[next]), run().m_imgGray, run().m_imgSegMap,
                               run().m_vvPointsMirrored[k], run().m_vvFeaturesMirrored[k]);
      keepAlong(next++, k, run().m_vvFeaturesMirrored[k].size());
    }
    // The cue's points become m_vPoints so that the drawing below shows this cue's points.
    run().m_vPoints = run().m_vvPoints[k];
    if (m_bShowIntPts) {
      if (m_bShowTxtDetails) reportOut() << "  Drawing interest points..." << std::endl;
      drawInterestPointsEllipse(p->m_fRegionFactor);
      letEventsRun();
    }
    if (m_bShowTxtDetails) reportOut() << "  Normalizing the features..." << std::endl;
    // Normalisation comes after the points are drawn and before compareFeatures meets the
    // codebooks.
    m_codebook.normalizeFeatures(run().m_vvFeatures[k], p->m_nFeatureType);
    if (m_vbCueFlipped[k]) m_codebook.normalizeFeatures(run().m_vvFeaturesMirrored[k], p->m_nFeatureType);
  }
  if (m_bShowTxtDetails) reportOut() << "  done." << std::endl;
  if (!process) displayPatchesForBrowsing(run().m_vPatches, 1150, 200);
  letEventsRun();
}

void REDEvad::compareFeatures() {
  for (unsigned i = 0; i < m_nNumDetectors; i++) {
    Detector &d = runDetectors()[i];
    const bool flipped = d.params()->m_bFlipped;
    // Detector cue j reads the window's shared cue k, so several detectors can use the same
    // extraction.
    for (unsigned j = 0; j < d->m_nNumCues; j++) {
      const int k = m_vvDetCueIdx[i][j];
      d->m_vvPoints[j] = run().m_vvPoints[(size_t)k];
      if (flipped) d->m_vvPointsMirrored[j] = run().m_vvPointsMirrored[(size_t)k];
      // The pointer returned here points into m_mMatchesAlong, so it stays valid only until that
      // map is cleared.
      auto along = [&](bool mirrored) {
        auto found = run().m_mMatchesAlong.find({(unsigned)k, mirrored});
        return found == run().m_mMatchesAlong.end() ? nullptr : found->second.get();
      };
      d.compareFeatures((int)j, run().m_vvFeatures[(size_t)k], false, along(false));
      if (flipped)
        d.compareFeaturesLeft((int)j, run().m_vvFeaturesMirrored[(size_t)k], false, along(true));
    }
  }
  // The map is cleared only after every detector has compared, because detectors can share the
  // same cue k.
  run().m_mMatchesAlong.clear();
  if (m_bShowTxtDetails)
    reportOut() << "Image size is: (" << run().m_imgResultGray.width() << "," << run().m_imgResultGray.height()
                << ")" << std::endl;
}
