#include "recognition/extractionAhead.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/model/planeConversion.h"
#include "recognition/redevad.h"
#include "recognition/outside/io/fileNames.h"

namespace {

bool sameScales(const CueValues &a, const CueValues &b) {
  return a.extractor == b.extractor && a.feature == b.feature && a.minScale == b.minScale &&
         a.maxScale == b.maxScale;
}

// One cue's extraction made ahead, and what became of it.
struct AheadJob {
  CueValues cue;
  bool mirrored = false;
  bool done = false, ok = false, taken = false;
  FeatureCue::Extraction result;
  // The codebook the detector file names for the cue (read meanwhile), and
  // the matches made with it.
  std::string codebookFile;
  std::shared_ptr<const CodebookMatcher> matcher;
  std::shared_ptr<MatchesAlong> along = std::make_shared<MatchesAlong>();
};

struct Ahead {
  QString imageFile;
  bool betterGrey = true;
  std::vector<AheadJob> jobs;  // fixed before the thread starts
  // The cues of the resampling detectors, whose describing is prepared
  // meanwhile (fixed before the thread starts), and what keeps it.
  std::vector<CueValues> resampled;
  std::vector<std::shared_ptr<void>> prepared;
  std::thread worker;
  std::mutex lock;  // guards everything below and the jobs' outcomes
  std::condition_variable changed;
  bool planeKnown = false;  // the plane is made, or there is none
  bool hasPlane = false;
  FloatPlane grey;
};

std::mutex g_aheadLock;  // guards g_ahead itself
Ahead *g_ahead = nullptr;

void extractAhead(Ahead &a) {
  // Nothing of this work is printed: the run prints what its own
  // extraction would.
  ReportSilence silence(true, true);
  FloatPlane grey;
  bool made = false;
  try {
    QImage image;
    // The image the window will read, as read ahead (not taken from it).
    if (peekImageReadAhead(a.imageFile, image)) {
      grey = toPlane(testImageGrey(image, a.betterGrey));
      made = true;
    }
  } catch (...) {
    made = false;  // out of memory: the window extracts itself
  }
  {
    std::lock_guard<std::mutex> lock(a.lock);
    a.planeKnown = true;
    a.hasPlane = made;
    if (made) a.grey = grey;
  }
  a.changed.notify_all();
  auto finish = [&a](AheadJob &job, bool ok, FeatureCue::Extraction result) {
    {
      std::lock_guard<std::mutex> lock(a.lock);
      job.done = true;
      job.ok = ok;
      if (ok) job.result = std::move(result);
    }
    a.changed.notify_all();
  };
  if (!made) {
    for (AheadJob &job : a.jobs) finish(job, false, {});
    return;
  }
  a.prepared.resize(a.resampled.size());
  const size_t tasks = a.jobs.size() + a.resampled.size();
  parallelFor(tasks + a.jobs.size(), [&](size_t j) {
    if (j >= tasks) {
      // The job's codebook, read while its features are extracted: they are
      // matched to it as they come (from the image's own regions on).
      AheadJob &job = a.jobs[j - tasks];
      try {
        auto book = std::make_shared<Codebook>();
        std::string error;
        if (!book->load(job.codebookFile, error, featureDimension(job.cue.feature))) return;
        std::shared_ptr<const CodebookMatcher> matcher(
            new CodebookMatcher(book->centres, job.cue.feature, job.cue.simThreshold,
                                job.cue.ssdNormalizer),
            [book](const CodebookMatcher *m) { delete m; });  // it reads the centres
        std::lock_guard<std::mutex> lock(a.lock);
        job.matcher = matcher;
      } catch (...) {
        // out of memory: the detector matches the features itself
      }
      return;
    }
    if (j >= a.jobs.size()) {
      const size_t k = j - a.jobs.size();
      try {
        a.prepared[k] = prepareDescribing(grey, a.resampled[k]);
      } catch (...) {
        // out of memory: the resampling makes it when it needs it
      }
      return;
    }
    AheadJob &job = a.jobs[j];
    try {
      // The window takes the features at once; the region records are freed
      // here afterwards, while it matches them.
      std::shared_ptr<void> records;
      job.along->matcher = [&a, &job] {
        std::lock_guard<std::mutex> lock(a.lock);
        return job.matcher;
      };
      finish(job, true,
             FeatureCue::extract(grey, job.cue, job.mirrored, false, &records, job.along.get()));
      records.reset();
    } catch (...) {
      finish(job, false, {});
    }
  });
}

// Marks everything not yet made as failed, so that no one waits for it.
void giveUp(Ahead &a) {
  {
    std::lock_guard<std::mutex> lock(a.lock);
    a.planeKnown = true;
    for (AheadJob &job : a.jobs)
      if (!job.done) {
        job.done = true;
        job.ok = false;
      }
  }
  a.changed.notify_all();
}

}  // namespace

ExtractionAhead::ExtractionAhead(const QString &imageFile, const QStringList &detectorFiles,
                                 bool betterGrey) {
  std::unique_ptr<Ahead> ahead(new Ahead);
  ahead->imageFile = imageFile;
  ahead->betterGrey = betterGrey;
  for (const QString &name : detectorFiles) {
    DetectorFile file;
    std::string error;
    if (!readDetectorFile(localName(name), file, error)) return;
    for (const CueValues &cue : file.cues) {
      bool skip = !file.reco.resample;
      for (const CueValues &r : ahead->resampled)
        skip = skip || (r.extractor == cue.extractor && r.feature == cue.feature);
      if (!skip) ahead->resampled.push_back(cue);
    }
    for (const CueValues &cue : file.cues)
      for (bool mirrored : {false, true}) {
        if (mirrored && !file.det.flipped) continue;
        bool known = false;
        for (const AheadJob &job : ahead->jobs)
          known = known || (job.mirrored == mirrored && sameScales(job.cue, cue));
        if (known) continue;
        ahead->jobs.emplace_back();
        ahead->jobs.back().cue = cue;
        ahead->jobs.back().mirrored = mirrored;
        ahead->jobs.back().codebookFile = besides(localName(name), cue.codebookFile);
      }
  }
  if (ahead->jobs.empty()) return;
  std::lock_guard<std::mutex> lock(g_aheadLock);
  if (g_ahead) return;
  Ahead *a = ahead.get();
  try {
    a->worker = std::thread([a] {
      try {
        extractAhead(*a);
      } catch (...) {
        giveUp(*a);  // out of memory: the window extracts what is left itself
      }
    });
  } catch (const std::system_error &) {
    return;  // no thread to spare: the window extracts as ever
  }
  g_ahead = ahead.release();
  m_started = true;
}

ExtractionAhead::~ExtractionAhead() {
  if (!m_started) return;
  std::lock_guard<std::mutex> lock(g_aheadLock);
  if (g_ahead->worker.joinable()) g_ahead->worker.join();
  delete g_ahead;
  g_ahead = nullptr;
}

bool takeExtractionAhead(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                         bool withPatches, FeatureCue::Extraction &out,
                         std::shared_ptr<MatchesAlong> *along) {
  if (withPatches) return false;
  std::lock_guard<std::mutex> aheadLock(g_aheadLock);
  if (!g_ahead) return false;
  Ahead &a = *g_ahead;
  std::unique_lock<std::mutex> lock(a.lock);
  a.changed.wait(lock, [&a] { return a.planeKnown; });
  if (!a.hasPlane || a.grey.width != grey.width || a.grey.height != grey.height ||
      a.grey.px != grey.px)
    return false;
  for (AheadJob &job : a.jobs) {
    if (job.taken || job.mirrored != mirrored || !sameScales(job.cue, cue)) continue;
    a.changed.wait(lock, [&job] { return job.done; });
    job.taken = true;
    if (!job.ok) return false;
    out = std::move(job.result);
    if (along && job.along->used) *along = job.along;
    return true;
  }
  return false;
}
