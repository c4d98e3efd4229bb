#include "recognition/make-detector/training.h"

#include <algorithm>
#include <cmath>

#include "ImageContent/parallelFor.h"
#include "recognition/make-detector/matchBudget.h"
#include "recognition/outside/io/tokenReader.h"
#include "recognition/outside/model/quietOutput.h"
#include "recognition/outside/model/regionPrediction.h"
#include "clustering/clrnncagglo.h"

namespace {

// Share of the feature's disc (radius scale * region factor) on the object.
float figureFraction(const FloatPlane &mask, const InterestPoint &p, float regionFactor) {
  const float r = std::max(p.scale * regionFactor, 1.0f);
  const int ir = (int)std::ceil(r);
  long inside = 0, total = 0;
  for (int y = p.y - ir; y <= p.y + ir; y++)
    for (int x = p.x - ir; x <= p.x + ir; x++) {
      const float dx = (float)(x - p.x), dy = (float)(y - p.y);
      if (dx * dx + dy * dy > r * r) continue;
      total++;
      if (x >= 0 && y >= 0 && x < mask.width && y < mask.height && mask.at(x, y) > 0) inside++;
    }
  return total ? (float)inside / (float)total : 0.0f;
}

// Where the object lies in the square around the feature's disc: each cell
// of the patch is the object share of its 4x4 samples (outside the image
// counts as background), scaled to 0 .. kOccurrencePatchMax.
std::vector<unsigned char> figurePatch(const FloatPlane &mask, const InterestPoint &p,
                                       float regionFactor) {
  const int n = kOccurrencePatchSize, sub = 4;
  const float r = std::max(p.scale * regionFactor, 1.0f);
  const float cell = 2.0f * r / n;
  std::vector<unsigned char> patch((size_t)n * n, 0);
  for (int cy = 0; cy < n; cy++)
    for (int cx = 0; cx < n; cx++) {
      float sum = 0;
      for (int sy = 0; sy < sub; sy++)
        for (int sx = 0; sx < sub; sx++) {
          const float fx = p.x - r + (cx + (sx + 0.5f) / sub) * cell;
          const float fy = p.y - r + (cy + (sy + 0.5f) / sub) * cell;
          const int x = (int)std::floor(fx + 0.5f), y = (int)std::floor(fy + 0.5f);
          if (x >= 0 && y >= 0 && x < mask.width && y < mask.height)
            sum += std::min(std::max(mask.at(x, y), 0.0f), 1.0f);
        }
      patch[(size_t)cy * n + cx] =
          (unsigned char)std::lround(sum / (sub * sub) * kOccurrencePatchMax);
    }
  return patch;
}

struct TrainingFeature {
  FeatureValues values;
  Occurrence occurrence;
};

// The clustering's similarity is minus the mean squared distance of the
// members (features in matching form); a cluster stays within the match
// similarity R of its members: correlation R is a distance 2 (1 - R) for
// "Patch" features, exp(-SSD / (D q)) = R one of -ln(R) D q for the others.
double clusterLimit(const CueValues &cue, int dimension) {
  if (cue.feature == kFeatPatch) return -2.0 * (1.0 - cue.simThreshold);
  return std::log((double)cue.simThreshold) * dimension * cue.ssdNormalizer;
}

// The share of the photo's size the object is learnt at (1: full size).
float workingScale(const TrainingOptions &options, const TrainingObject &object) {
  const double area = (double)object.boxWidth * object.boxHeight;
  return area > options.maxObjectArea ? (float)std::sqrt(options.maxObjectArea / area) : 1.0f;
}

}  // namespace

bool loadTrainingObject(const TrainingOptions &options, TrainingObject &object,
                        std::string &error) {
  if (!loadGreyPlane(options.imageFile, object.image, error)) return false;
  const int w = object.image.width, h = object.image.height;
  if (options.maskFile.empty()) {
    object.mask = FloatPlane(w, h, 1.0f);
  } else {
    FloatPlane m;
    if (!loadGreyPlane(options.maskFile, m, error)) return false;
    if (m.width != w || m.height != h) {
      error = "Mask '" + options.maskFile + "' is not of the image's size";
      return false;
    }
    for (float &v : m.px) v = v > 127 ? 1.0f : 0.0f;
    object.mask = m;
  }
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (object.mask.at(x, y) > 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) {
    error = "Mask '" + options.maskFile + "' marks no object pixel";
    return false;
  }
  object.boxX0 = x0;
  object.boxY0 = y0;
  object.boxWidth = x1 - x0 + 1;
  object.boxHeight = y1 - y0 + 1;
  return true;
}

bool learnCodebook(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log) {
  const CueValues &cue = options.cue;
  const float cx = object.boxX0 + object.boxWidth / 2.0f;
  const float cy = object.boxY0 + object.boxHeight / 2.0f;

  // The photo itself, then (with a mask) the object in front of each
  // background grey level.
  std::vector<FloatPlane> views{object.image};
  if (!options.maskFile.empty())
    for (float level : options.backgrounds) {
      FloatPlane v = object.image;
      for (size_t i = 0; i < v.px.size(); i++)
        if (!(object.mask.px[i] > 0)) v.px[i] = level;
      views.push_back(v);
    }
  const float working = workingScale(options, object);
  if (working < 1.0f)
    log << "  learning at " << working << " of the photo's size" << std::endl;
  // Every view at every scale is extracted side by side, then (while the
  // features leave room) every synthetic view; the features are taken (and
  // reported) in that order.
  struct Pass {
    bool ok = false;
    bool skipped = false;  // a view too large to make
    std::string error;
    std::vector<TrainingFeature> features;
  };
  const size_t nScales = options.scales.size();
  const size_t nPlain = views.size() * nScales;
  std::vector<Pass> passes(nPlain + options.syntheticViews.size());
  // The synthetic views warp the photo as the scenes will show it: a masked
  // object in front of the mid-grey background (the last view), else the
  // photo itself.
  const FloatPlane &warpSource = views.back();
  auto runPass = [&](size_t k) {
    Pass &pass = passes[k];
    FloatPlane image, mask;
    float centreX, centreY, objectScale;
    if (k < nPlain) {
      objectScale = options.scales[k % nScales] * working;
      image = rescalePlane(views[k / nScales], objectScale);
      mask = rescalePlane(object.mask, objectScale);
      centreX = cx * objectScale;
      centreY = cy * objectScale;
    } else {
      SyntheticView v = options.syntheticViews[k - nPlain];
      v.scale *= working;
      const ViewMap map = viewMap(v);
      WarpedView warped = warpView(warpSource, object.mask, cx, cy, map);
      if (warped.image.empty()) {
        pass.ok = true;
        pass.skipped = true;
        return;
      }
      image = gaussianBlurred(warped.image, v.blur);
      mask = std::move(warped.mask);
      centreX = warped.centreX;
      centreY = warped.centreY;
      objectScale = map.objectScale;
    }
    CueExtraction ex;
    if (!extractCue(image, cue, false, ex, pass.error, kTrainingResponseFactor)) return;
    pass.ok = true;
    // Clustered in the form where distances follow the matching measure:
    // a codebook of un-centred patches collapses under correlation.
    matchingForm(ex.features, cue.feature);
    for (size_t i = 0; i < ex.points.size(); i++) {
      const InterestPoint &p = ex.points[i];
      if (p.x < 0 || p.y < 0 || p.x >= mask.width || p.y >= mask.height ||
          !(mask.at(p.x, p.y) > 0.5f))
        continue;
      TrainingFeature t;
      t.values = std::move(ex.features[i]);
      t.occurrence.ratio = p.scale / objectScale;
      if (k < nPlain) {
        t.occurrence.dx = (p.x / objectScale - cx);
        t.occurrence.dy = (p.y / objectScale - cy);
      } else {
        t.occurrence.dx = (p.x - centreX) / objectScale;
        t.occurrence.dy = (p.y - centreY) / objectScale;
        t.occurrence.tag = kSyntheticViewTag;
      }
      t.occurrence.figure = figureFraction(mask, p, cue.regionFactor);
      t.occurrence.patch = figurePatch(mask, p, cue.regionFactor);
      pass.features.push_back(t);
    }
  };
  // Takes passes first .. end - 1 into the training list, evenly thinned to
  // at most `room` features (every pass keeps its share). The features are
  // moved, and only those kept: a busy photo's passes find tens of
  // thousands (of 4 kB each for "Patch").
  std::vector<TrainingFeature> training;
  auto take = [&](size_t first, size_t end, size_t room) {
    std::vector<TrainingFeature *> found;
    for (size_t k = first; k < end; k++) {
      if (!passes[k].ok) {
        error = passes[k].error;
        return false;
      }
      for (TrainingFeature &t : passes[k].features) found.push_back(&t);
      if (k < nPlain) {
        log << "  scale " << options.scales[k % nScales];
      } else {
        const SyntheticView &v = options.syntheticViews[k - nPlain];
        log << "  view at " << v.scale << ", slant " << v.tilt << " across " << v.axisDegrees
            << " degrees, turned " << v.rotationDegrees;
        if (v.blur > 0) log << ", blurred by " << v.blur;
      }
      if (passes[k].skipped)
        log << ": left out, the photo is too thin for this view" << std::endl;
      else
        log << ": " << passes[k].features.size() << " features on the object" << std::endl;
    }
    if (found.size() > room) {
      std::vector<TrainingFeature *> thinned;
      for (size_t i = 0; i < room; i++) thinned.push_back(found[i * found.size() / room]);
      log << "  " << thinned.size() << " of " << found.size() << " features kept" << std::endl;
      found.swap(thinned);
    }
    for (TrainingFeature *t : found) training.push_back(std::move(*t));
    for (size_t k = first; k < end; k++) std::vector<TrainingFeature>().swap(passes[k].features);
    return true;
  };
  const size_t cap = options.maxFeatures > 0 ? options.maxFeatures : (size_t)-1;
  parallelFor(nPlain, runPass);
  if (!take(0, nPlain, cap)) return false;
  // The synthetic views fill what room the photo's own features leave: a
  // small object shows few features and gains most from them, a large one
  // already holds its coarse and fine detail.
  if (training.size() < cap && passes.size() > nPlain) {
    parallelFor(passes.size() - nPlain, [&](size_t k) { runPass(nPlain + k); });
    if (!take(nPlain, passes.size(), cap - training.size())) return false;
  }
  if (training.empty()) {
    error = "No features found on the object";
    return false;
  }

  std::vector<ClPoint> points;
  for (const TrainingFeature &t : training) points.push_back(ClPoint(t.values));
  const int dimension = (int)training[0].values.size();
  ClRNNCAgglo clustering(points);
  {
    QuietOutput quiet;
    clustering.initialize((int)points.size());
    clustering.doClusterSteps(clusterLimit(cue, dimension));
  }
  const std::vector<ClPoint> centres = clustering.getClusters();
  log << "  " << training.size() << " features in " << centres.size() << " clusters" << std::endl;

  Codebook book;
  for (const ClPoint &c : centres) {
    FeatureValues v((size_t)c.dim());
    for (int j = 0; j < c.dim(); j++) v[(size_t)j] = c.at(j);
    book.centres.push_back(v);
  }
  OccurrenceTable occ;
  occ.clusters.assign(centres.size(), {});
  for (size_t i = 0; i < training.size(); i++) {
    const int k = clustering.vPointCluster[i];
    if (k >= 0 && k < (int)centres.size()) occ.clusters[(size_t)k].push_back(training[i].occurrence);
  }
  // Voting shares a matched feature's vote among its cluster's occurrences
  // by itself; a feature sampled at one occurrence's place speaks for that
  // occurrence alone.
  occ.normalizer.assign(occ.clusters.size(), 1.0f);

  DetectorFile f;
  f.det.category = options.category;
  f.det.pose = options.pose;
  f.det.flipped = options.flipped;
  f.reco.resample = options.resample;
  f.det.realHeight = options.realHeight;
  f.reco.scaleStep = options.scaleStep;
  // MDL scores grow with the object's area; normalised, one threshold
  // serves every scale.
  f.reco.normalizeScale = true;
  f.reco.normScaleMin = 0.5f;
  // Segmentations cover the whole object (its learnt figure), clutter
  // hypotheses' too: the segmented area tells nothing, only the figure
  // support counts in the MDL score.
  f.reco.weightPFig = 1.0f;
  f.reco.objWidth = object.boxWidth;
  f.reco.objHeight = object.boxHeight;
  f.cues.push_back(cue);
  model.settings = f;
  model.codebooks.assign(1, SharedContainer<Codebook>(book));
  VSM vsm;
  vsm.m_occurrences = occ;
  vsm.m_regionFactor = cue.regionFactor;
  vsm.setRecoParams(f.reco);
  vsm.learnObjectFigure();
  model.cueVSMs.assign(1, vsm);
  model.ownVSM.setRecoParams(f.reco);
  return true;
}

namespace {

// A "Patch3" feature matches a large share of the codebook (on board.png
// at 2 MP 94 clusters a feature on average, up to 552): a busy photo's
// runs cast tens of millions of votes, and the vote search and the pose fits
// grow with them (over 60 s and 1.4 GB). Beyond this many votes each feature
// keeps only its strongest matches; its weaker ones add votes all over the
// photo and little to the object's own hypothesis. A small object photo
// (a few hundred pixels a side) casts far fewer and is searched as before.
const size_t kPatch3OwnPhotoVotes = 10000000;

// The photo's features are asked for again and again (the threshold search
// runs the detector on its photo up to three times, make-detector lists
// what the saved detector finds there): the last extractions are kept, with
// the image and the cue values they came from, and with each the last
// matches of its features to a codebook (the threshold search's runs change
// only the occurrences' weights, not the codebook).
struct KeptExtraction {
  FloatPlane grey;
  CueValues cue;
  bool mirrored = false;
  float responseFactor = 1.0f;
  bool fineOctave = true;
  CueExtraction ex;
  bool matched = false;
  // Matched as described (extractCueMatched): ex holds no features, only
  // the matches to these centres stand for them.
  bool featuresKept = true;
  std::vector<FeatureValues> centres;
  int feature = -1;
  float simThreshold = 0, ssdNormalizer = 0;
  std::vector<size_t> occurrences;  // per cluster, for the vote budget
  MatchList matches;
};

// Whether the kept matches are those of this codebook, match settings and
// vote budget (occurrences: per cluster, empty without a budget).
bool sameMatching(const KeptExtraction &k, const CueValues &cue,
                  const std::vector<FeatureValues> *centres, const std::vector<size_t> &occurrences) {
  return k.matched && centres && k.feature == cue.feature &&
         k.simThreshold == cue.simThreshold && k.ssdNormalizer == cue.ssdNormalizer &&
         k.occurrences == occurrences && k.centres == *centres;
}

// centres: the codebook the features are matched to (null: none), which an
// extraction that kept only its matches must have been matched to, within
// the same vote budget.
bool sameExtraction(const KeptExtraction &k, const FloatPlane &grey, const CueValues &cue,
                    bool mirrored, float responseFactor, bool fineOctave,
                    const std::vector<FeatureValues> *centres,
                    const std::vector<size_t> &occurrences) {
  if (!k.featuresKept && !sameMatching(k, cue, centres, occurrences)) return false;
  return k.mirrored == mirrored && k.responseFactor == responseFactor &&
         k.fineOctave == fineOctave && k.cue.extractor == cue.extractor &&
         k.cue.feature == cue.feature && k.cue.minScale == cue.minScale &&
         k.cue.maxScale == cue.maxScale && k.cue.regionFactor == cue.regionFactor &&
         k.grey.width == grey.width && k.grey.height == grey.height && k.grey.px == grey.px;
}

std::vector<KeptExtraction> &keptExtractions() {
  static std::vector<KeptExtraction> kept;  // the last four, newest last
  return kept;
}

// extractCue or extractCueMirrored, features normalised as the codebook's:
// the index of the kept extraction, -1 on failure. Given a codebook's
// centres, the features are matched to them as they are described and not
// kept (a busy photo's "Patch" features, 4 kB each, took hundreds of
// megabytes held together); the matches are the same. With the
// occurrences per cluster of a vote budget (budgetOccurrences) the matches
// keep within it as they come.
int normalisedExtraction(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                         float responseFactor, bool fineOctave,
                         const std::vector<FeatureValues> *centres,
                         const std::vector<size_t> &occurrences, std::string &error) {
  std::vector<KeptExtraction> &kept = keptExtractions();
  for (size_t i = 0; i < kept.size(); i++)
    if (sameExtraction(kept[i], grey, cue, mirrored, responseFactor, fineOctave, centres,
                       occurrences))
      return (int)i;
  // An extraction of this image and side with other settings is not asked
  // for again (the own-photo runs search a narrower scale range than the
  // written detector's check): it goes before the new one is made, as a
  // busy photo's features and matches take hundreds of megabytes.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const KeptExtraction &k) {
                              return k.mirrored == mirrored && k.grey.width == grey.width &&
                                     k.grey.height == grey.height && k.grey.px == grey.px;
                            }),
             kept.end());
  KeptExtraction k;
  CueExtraction ex;
  if (centres) {
    const CodebookMatcher matcher(*centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    MatchBudget budget(occurrences, kPatch3OwnPhotoVotes);
    const MatchedBlock keepWithinBudget = [&](std::vector<ClusterMatch> *lists, size_t n) {
      budget.add(lists, n);
    };
    if (!extractCueMatched(grey, cue, mirrored, matcher, ex.points, k.matches, error,
                           responseFactor, fineOctave,
                           occurrences.empty() ? MatchedBlock() : keepWithinBudget))
      return -1;
    if (!occurrences.empty()) budget.finish(k.matches);
    k.occurrences = occurrences;
    k.featuresKept = false;
    k.matched = true;
    k.centres = *centres;
    k.feature = cue.feature;
    k.simThreshold = cue.simThreshold;
    k.ssdNormalizer = cue.ssdNormalizer;
  } else {
    if (!(mirrored ? extractCueMirrored(grey, cue, ex, error, responseFactor, fineOctave)
                   : extractCue(grey, cue, false, ex, error, responseFactor, fineOctave)))
      return -1;
    normalizeFeatureValues(ex.features);
  }
  if (kept.size() >= 4) kept.erase(kept.begin());
  k.grey = grey;
  k.cue = cue;
  k.mirrored = mirrored;
  k.responseFactor = responseFactor;
  k.fineOctave = fineOctave;
  k.ex = std::move(ex);
  kept.push_back(std::move(k));
  return (int)kept.size() - 1;
}

// A "Patch3" cue's matches keep within the vote budget, which depends on
// the occurrences per cluster of cue j: those, or none for another cue.
std::vector<size_t> budgetOccurrences(const DetectorModel &model, size_t j) {
  std::vector<size_t> occurrences;
  if (model.settings.cues[j].feature == kFeatPatch3 && j < model.cueVSMs.size())
    for (const std::vector<Occurrence> &list : model.cueVSMs[j].m_occurrences.clusters)
      occurrences.push_back(list.size());
  return occurrences;
}

// The kept extraction's points and matches into cue j of the model, the
// matches made again only for another codebook, other match settings or
// another budget.
void useExtraction(DetectorModel &model, size_t j, KeptExtraction &k, bool mirrored) {
  (mirrored ? model.pointsMirrored : model.points)[j] = k.ex.points;
  if (j >= model.codebooks.size() || model.codebooks[j].isNull()) {
    model.compareFeatures((int)j, k.ex.features, mirrored);
    return;
  }
  const CueValues &c = model.settings.cues[j];
  const std::vector<FeatureValues> &centres = model.codebooks[j]->centres;
  const std::vector<size_t> occurrences = budgetOccurrences(model, j);
  // Features not kept were matched to these centres within this budget:
  // sameExtraction saw to it.
  if (!sameMatching(k, c, &centres, occurrences)) {
    k.matches = c.feature == kFeatPatch3
                    ? matchWithinBudget(k.ex.features, centres, c.feature, c.simThreshold,
                                        c.ssdNormalizer, occurrences, kPatch3OwnPhotoVotes)
                    : matchToCodebook(k.ex.features, centres, c.feature, c.simThreshold,
                                      c.ssdNormalizer);
    k.occurrences = occurrences;
    k.matched = true;
    k.centres = centres;
    k.feature = c.feature;
    k.simThreshold = c.simThreshold;
    k.ssdNormalizer = c.ssdNormalizer;
  }
  (mirrored ? model.matchesMirrored : model.matches)[j] = k.matches;
}

}  // namespace

bool detectInPlane(DetectorModel &model, const FloatPlane &grey, std::vector<Hypothesis> &hypos,
                   std::vector<Segmentation> &segs, std::string &error, bool keepSegmentations,
                   const std::function<bool(const Hypothesis &)> &scored, float responseFactor,
                   bool fineOctave) {
  const size_t n = model.settings.cues.size();
  model.points.assign(n, {});
  model.pointsMirrored.assign(n, {});
  model.matches.assign(n, {});
  model.matchesMirrored.assign(n, {});
  for (size_t j = 0; j < n; j++)
    for (int side = 0; side < (model.settings.det.flipped ? 2 : 1); side++) {
      const std::vector<FeatureValues> *centres =
          j < model.codebooks.size() && !model.codebooks[j].isNull()
              ? &model.codebooks[j]->centres
              : nullptr;
      const int k = normalisedExtraction(grey, model.settings.cues[j], side == 1, responseFactor,
                                         fineOctave, centres, budgetOccurrences(model, j), error);
      if (k < 0) return false;
      useExtraction(model, j, keptExtractions()[(size_t)k], side == 1);
    }
  model.processTestImg(grey.width, grey.height, 10, hypos, segs, false, keepSegmentations, scored);
  return true;
}

bool atOwnPlace(const TrainingObject &object, const Hypothesis &h) {
  const float cx = object.boxX0 + object.boxWidth / 2.0f, cy = object.boxY0 + object.boxHeight / 2.0f;
  return !(std::fabs(h.x - cx) > 0.25f * object.boxWidth ||
           std::fabs(h.y - cy) > 0.25f * object.boxHeight || std::fabs(h.dScale - 1.0f) > 0.3f);
}

namespace {

// The object's own hypothesis in its photo: the strongest one at its own
// place; -1 when there is none.
int ownHypothesis(const TrainingObject &object, const std::vector<Hypothesis> &hypos) {
  int best = -1;
  for (size_t i = 0; i < hypos.size(); i++) {
    const Hypothesis &h = hypos[i];
    if (!atOwnPlace(object, h)) continue;
    if (best < 0 || h.dScore > hypos[(size_t)best].dScore) best = (int)i;
  }
  return best;
}

// The object's own hypothesis in its photo; in *ownPlace, when given,
// every hypothesis at its own place (the own one among them).
bool findOwnHypothesis(DetectorModel &model, const TrainingObject &object, Hypothesis &own,
                       std::string &error, std::vector<Hypothesis> *ownPlace = nullptr) {
  model.settings.reco.threshold = 0.0f;
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  // Only the hypotheses that can be the own one need their segmentation.
  if (!detectInPlane(model, object.image, hypos, segs, error, false,
                     [&](const Hypothesis &h) { return atOwnPlace(object, h); },
                     kTrainingResponseFactor, false))
    return false;
  const int best = ownHypothesis(object, hypos);
  if (best < 0 || !(hypos[(size_t)best].dScoreMDL > 0)) {
    error = "The detector does not find the object in its own image";
    return false;
  }
  own = hypos[(size_t)best];
  if (ownPlace) {
    ownPlace->clear();
    for (const Hypothesis &h : hypos)
      if (atOwnPlace(object, h)) ownPlace->push_back(h);
  }
  return true;
}

// The MDL score revovav's top-down resampling gives the object's own
// hypothesis in its photo, sampled as revovav samples it: in the upright
// pose of the hypothesis and in the pose fitted to the photo's matched
// features, the one whose samples match better standing. Every occurrence
// predicts its region in the pose, the region is described as the cue's
// detector describes it, its best-matching feature (one per dominant
// orientation) votes for the occurrence when it matches the occurrence's
// cluster, and the votes' top-down segmentation is scored. (The bottom-up
// hypothesis of a cue with few regions, such as the DoG ones, can sit a
// fifth off the object's scale; only the fitted pose then samples the
// object where it is, as revovav does.)
float ownResampledScore(const DetectorModel &model, const FloatPlane &grey, const Hypothesis &own) {
  const RecoValues &r = model.settings.reco;
  const std::vector<ObjectPose> poses =
      resamplingPoses(model, own, r.objWidth, r.objHeight, r.exponentFactor);
  const size_t numCues = std::min({model.settings.cues.size(), model.cueVSMs.size(),
                                   model.codebooks.size()});
  // Per pose and cue the predicted regions and the votes of those that match.
  struct Match {
    int region, cluster, occurrence, tag;
    float weight;
  };
  struct CueSample {
    std::vector<InterestPoint> regions;
    std::vector<Match> matches;
  };
  std::vector<std::vector<CueSample>> samples(poses.size(), std::vector<CueSample>(numCues));
  std::vector<float> poseWeight(poses.size(), 0.0f);
  for (size_t b = 0; b < poses.size(); b++)
    for (size_t j = 0; j < numCues; j++) {
      const CueValues &cue = model.settings.cues[j];
      const OccurrenceTable &occ = model.cueVSMs[j].m_occurrences;
      CueSample &s = samples[b][j];
      std::vector<std::pair<int, int>> owners;  // cluster, occurrence
      for (int k = 0; k < occ.numClusters(); k++)
        for (size_t o = 0; o < occ.clusters[(size_t)k].size(); o++) {
          InterestPoint p;
          if (!predictRegionInPose(own, poses[b], occ.clusters[(size_t)k][o], cue.regionFactor,
                                   grey.width, grey.height, p))
            continue;
          s.regions.push_back(p);
          owners.push_back({k, (int)o});
        }
      // Each feature is compared with its region's cluster as it is handed
      // over: a busy photo's regions have hundreds of thousands of features.
      const std::vector<FeatureValues> &centres = model.codebooks[j]->centres;
      std::vector<float> best(s.regions.size(), -1.0f);
      std::string error;
      const auto compare = [&](size_t p, const float *values, size_t n) {
        const size_t k = (size_t)owners[p].first;
        if (k >= centres.size() || centres[k].size() != n) return;
        thread_local std::vector<FeatureValues> feature(1);
        feature[0].assign(values, values + n);
        normalizeFeatureValues(feature);
        const float sim =
            featureSimilarity(feature[0], centres[k], cue.feature, (float)n * cue.ssdNormalizer);
        if (sim >= cue.simThreshold && sim > best[p]) best[p] = sim;
      };
      if (!describePointsEach(grey, cue, s.regions, compare, error)) continue;
      for (size_t p = 0; p < s.regions.size(); p++) {
        if (!(best[p] >= 0)) continue;
        const int k = owners[p].first, o = owners[p].second;
        const Occurrence &oc = occ.clusters[(size_t)k][(size_t)o];
        const float w = voteWeight(best[p], cue.simThreshold, r.exponentFactor, oc.weight,
                                   occ.normalizer[(size_t)k], r.maxVoteWeight);
        s.matches.push_back({(int)p, k, o, oc.tag, w});
        poseWeight[b] += w;
      }
    }
  size_t chosen = 0;
  for (size_t b = 1; b < poses.size(); b++)
    if (poseWeight[b] > poseWeight[chosen]) chosen = b;
  // A fitted pose moves the hypothesis to the object's centre and scale.
  const Hypothesis at = movedToPose(own, poses[chosen]);
  std::vector<Segmentation> perCue;
  for (size_t j = 0; j < numCues; j++) {
    const CueSample &s = samples[chosen][j];
    std::vector<HoughVote> votes;
    for (const Match &m : s.matches)
      votes.push_back(HoughVote((float)at.x, (float)at.y, at.dScale, m.weight, 1.0f, m.region,
                                m.cluster, m.occurrence, m.tag, (int)j));
    int x0, y0, ww, wh;
    segmentationWindow(at, r.objWidth, r.objHeight, grey.width, grey.height, x0, y0, ww, wh);
    // As revovav's resampler segments (drawSegmentationOffset).
    const VSM &vsm = model.cueVSMs[j];
    perCue.push_back(vsm.drawSegmentation(votes, s.regions, x0, y0, ww, wh, grey.width, grey.height));
    vsm.addVotesFigure(perCue.back(), votes);
  }
  const Segmentation combined = add(perCue);
  return model.ownVSM.getMDLScore(combined.getSumPFig(), combined.getSumSegArea(), at.dScale);
}

}  // namespace

namespace {
bool ownThresholds(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log);
}  // namespace

bool setThresholds(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log) {
  // An object learnt below its photo's size has no codebook entries for the
  // photo's finer regions: its own hypothesis is sought without them (and
  // without their many chance matches and votes).
  // On a large photo the hypotheses far from the training scale, which
  // cannot be the own one, are not sought either.
  const std::vector<CueValues> savedCues = model.settings.cues;
  const float savedMin = model.settings.reco.scaleMin, savedMax = model.settings.reco.scaleMax;
  const float working = workingScale(options, object);
  if (working < 1.0f) {
    for (CueValues &c : model.settings.cues) c.minScale = std::max(c.minScale, c.minScale / working);
    model.settings.reco.scaleMin = std::max(savedMin, 0.6f);
    model.settings.reco.scaleMax = std::min(savedMax, 1.4f);
  }
  const bool ok = ownThresholds(options, object, model, error, log);
  model.settings.cues = savedCues;
  model.settings.reco.scaleMin = savedMin;
  model.settings.reco.scaleMax = savedMax;
  for (VSM &v : model.cueVSMs) v.setRecoParams(model.settings.reco);
  model.ownVSM.setRecoParams(model.settings.reco);
  return ok;
}

namespace {

bool ownThresholds(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log) {
  Hypothesis own;
  std::vector<Hypothesis> ownPlace;
  if (!findOwnHypothesis(model, object, own, error, &ownPlace)) return false;
  // Every detector's votes are weighted so that the object scores the same
  // MDL score in its own photo: then one minimum savings means the same
  // share of the object for every detector, as it must, since revovav
  // applies the lowest one of its detectors to all of them.
  RecoValues &r = model.settings.reco;
  // revovav's minimum savings never exceeds 10000 (the lowest of its
  // detectors', starting from that), so a cue that needs a larger share of
  // the own score gets a lower own score instead. (The resampled threshold
  // is set below as a share of the own resampled score, whatever it is.)
  const float maxMinSavings = 10000.0f;
  float target = options.ownMDLScore;
  if (options.savingsFraction * target > maxMinSavings)
    target = maxMinSavings / options.savingsFraction;
  // The MDL score's area term does not grow with the weights, so a far
  // target takes a second step.
  for (int step = 0; step < 2 && std::fabs(own.dScoreMDL - target) > 0.005f * target; step++) {
    const float factor = target / own.dScoreMDL;
    for (VSM &v : model.cueVSMs)
      for (std::vector<Occurrence> &list : v.m_occurrences.clusters)
        for (Occurrence &o : list) o.weight *= factor;
    r.maxVoteWeight *= factor;
    for (VSM &v : model.cueVSMs) v.setRecoParams(r);
    if (!findOwnHypothesis(model, object, own, error, &ownPlace)) return false;
  }

  r.threshold = options.thresholdFraction * own.dScore;
  r.minSavings = options.savingsFraction * own.dScoreMDL;
  r.ownScore = own.dScore;
  r.ownMDL = own.dScoreMDL;
  static_cast<SupportRules &>(r) = options.support;
  for (VSM &v : model.cueVSMs) v.setRecoParams(r);
  model.ownVSM.setRecoParams(r);
  log << "  own image: score " << own.dScore << ", MDL " << own.dScoreMDL << "; t_S "
      << r.threshold << ", min savings " << r.minSavings << std::endl;

  // revovav selects resampled hypotheses by its fixed threshold: the
  // resampled votes are divided by the clusters' normaliser so that the
  // threshold is the same share of the object's own resampled score for
  // every detector. Voting does not read the normaliser, and its votes never
  // reach the raised cap. revovav resamples every hypothesis at the object's
  // place (each from its own centre and scale; they may end in somewhat
  // different poses) and lists the best: so does the own score.
  float resampled = 0;
  for (const Hypothesis &h : ownPlace)
    resampled = std::max(resampled, ownResampledScore(model, object.image, h));
  forgetDescribedImage();  // the photo is not resampled again
  if (resampled > 0) {
    const float normalizer = resampled * options.resampledFraction / options.resampledThreshold;
    // The option check keeps the share where an object found in its photo
    // fits the files; one with a weak resampled score is told here, before
    // anything is written.
    const float raisedCap = normalizer < 1 ? r.maxVoteWeight / normalizer : r.maxVoteWeight;
    if (!(normalizer >= kOccurrenceNormalizerMin && normalizer <= kOccurrenceNormalizerMax) ||
        !kMaxVoteWeightRange.holds(raisedCap)) {
      error = "the share " + floatText(options.resampledFraction) +
              " of the own resampled score is too small for this object (its resampled score " +
              floatText(resampled) + " and vote cap " + floatText(r.maxVoteWeight) +
              " would need a normaliser of " + floatText(normalizer) + " and a cap of " +
              floatText(raisedCap) + ", beyond what a detector holds): give a larger -rshare";
      return false;
    }
    for (VSM &v : model.cueVSMs) v.m_occurrences.normalizer.assign(v.m_occurrences.clusters.size(), normalizer);
    if (normalizer < 1) r.maxVoteWeight /= normalizer;
    for (VSM &v : model.cueVSMs) v.setRecoParams(r);
    model.ownVSM.setRecoParams(r);
    log << "  own image resampled: MDL " << resampled << " before, "
        << options.resampledThreshold / options.resampledFraction << " after (share "
        << options.resampledFraction << ")" << std::endl;
  }
  return true;
}

}  // namespace

float leastResampledShare(float resampledThreshold) {
  return resampledThreshold / kMaxVoteWeightRange.hi;
}
