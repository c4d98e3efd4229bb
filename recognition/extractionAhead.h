#ifndef RECOGNITION_EXTRACTIONAHEAD_H
#define RECOGNITION_EXTRACTIONAHEAD_H

// A headless run of one image extracts the image's features while the
// program builds its window and loads its detectors: the cues named in the
// detector files are extracted, in a thread of its own, from the grey
// image the window will make of the test image. The window's extraction
// then takes a result made ahead wherever plane and cue are those it would
// extract from (FeatureCue::extract gives the same result whoever calls
// it), and extracts itself otherwise. Meanwhile the thread reads the
// codebook the detector file names for each cue and matches the features to
// it as they are described; a detector whose codebook and values are those
// takes the matches instead of matching the features itself.

#include <QString>
#include <QStringList>
#include <memory>

#include "recognition/outside/featureCue.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/recoSettings.h"

class ExtractionAhead {
 public:
  // betterGrey: the window's "Better RGB->Gray Conversion". Nothing is
  // started when a detector file cannot be read (the run ends before any
  // extraction) or while another extraction ahead is under way.
  ExtractionAhead(const QString &imageFile, const QStringList &detectorFiles, bool betterGrey);
  // Waits for the extraction (a run that ends early waits for it too).
  ~ExtractionAhead();
  ExtractionAhead(const ExtractionAhead &) = delete;
  ExtractionAhead &operator=(const ExtractionAhead &) = delete;

 private:
  bool m_started = false;
};

// The extraction of `cue` from `grey` (of its mirror image when mirrored)
// made ahead: waits for it and gives it in `out`. False, and `out` left
// alone, when none was made ahead from a plane equal to `grey`, of that
// cue's extractor, feature and scales and without patches, or when it
// failed (out of memory); each is taken once.
// along: the features' matches made with them to the codebook the
// detector file names for the cue (null when none were made).
bool takeExtractionAhead(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                         bool withPatches, FeatureCue::Extraction &out,
                         std::shared_ptr<MatchesAlong> *along = nullptr);

#endif
