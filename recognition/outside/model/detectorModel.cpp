#include "recognition/outside/model/detectorModel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <locale>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "programFrame/outputFiles.h"
#include "programFrame/heapReuse.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/io/tokenReader.h"

namespace {

const int kMaxCues = 64;
const int kMaxObjectSide = 100000;
const int kMaxSupportParts = 16;

// The key=value lines of a keyword file, with their line numbers. Every
// line holds one key and its value (blank lines hold nothing); every key
// must be read, so that a misspelt or surplus key is refused, not ignored.
class KeyValues {
 public:
  bool read(std::istream &in, const std::string &fileName, const char *type, std::string &error) {
    m_file = fileName;
    std::string line;
    int number = 1;
    LineRead r = readTextLine(in, line);
    std::istringstream first(r == LineRead::line ? line : std::string());
    std::string word, rest;
    if (!(first >> word) || word != type || (first >> rest)) {
      error = fileName + ", line 1: not a " + type + " file";
      return false;
    }
    while ((r = readTextLine(in, line)) != LineRead::end) {
      number++;
      const std::string where = fileName + ", line " + std::to_string(number) + ": ";
      if (r == LineRead::tooLong) {
        error = where + "line longer than " + std::to_string(kMaxTextLine) + " characters";
        return false;
      }
      const std::string::size_type eq = line.find('=');
      if (eq == std::string::npos) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        error = where + "'" + line.substr(0, 60) + "' is not a key=value line";
        return false;
      }
      const std::string key = line.substr(0, eq);
      if (m_values.count(key)) {
        error = where + "key '" + key + "' given twice";
        return false;
      }
      m_values[key] = Entry{line.substr(eq + 1), number};
    }
    return true;
  }

  bool text(const std::string &key, std::string &out) {
    const Entry *e = find(key);
    if (e) out = e->value;
    return e != nullptr;
  }
  bool number(const std::string &key, float &out, const ValueRange &range) {
    const Entry *e = find(key);
    if (!e) return false;
    float v = 0;
    if (!parseFiniteFloat(e->value, v)) return bad(*e, key, "a finite number expected");
    if (!range.holds(v))
      return bad(*e, key, "outside " + floatText(range.lo) + " .. " + floatText(range.hi));
    out = v;
    return true;
  }
  bool integer(const std::string &key, int &out, int lo, int hi) {
    const Entry *e = find(key);
    if (!e) return false;
    int v = 0;
    if (!parseInt(e->value, v) || v < lo || v > hi)
      return bad(*e, key, "a whole number from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + " expected");
    out = v;
    return true;
  }
  bool flag(const std::string &key, bool &out) {
    int v = 0;
    if (!integer(key, v, 0, 1)) return false;
    out = v != 0;
    return true;
  }
  bool optionalFlag(const std::string &key, bool &out) {
    return !m_values.count(key) || flag(key, out);
  }
  bool typeName(const std::string &key, int &out, int (*lookup)(const std::string &)) {
    const Entry *e = find(key);
    if (!e) return false;
    const int t = lookup(e->value);
    if (t < 0) return bad(*e, key, "unknown type");
    out = t;
    return true;
  }
  // An optional value: absent leaves `out` as it is.
  bool optionalNumber(const std::string &key, float &out, const ValueRange &range) {
    return !m_values.count(key) || number(key, out, range);
  }
  bool optionalInteger(const std::string &key, int &out, int lo, int hi) {
    return !m_values.count(key) || integer(key, out, lo, hi);
  }
  bool failAt(const std::string &key, const std::string &why) {
    const Entry *e = find(key);
    return e ? bad(*e, key, why) : false;
  }
  // The line of a key that was read (0 when there is none).
  int lineOf(const std::string &key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? 0 : it->second.line;
  }
  // Refuses the first line (in file order) whose key nothing read.
  bool noKeyLeft(int numCues) {
    const Entry *first = nullptr;
    std::string firstKey;
    for (const auto &kv : m_values)
      if (!kv.second.used && (!first || kv.second.line < first->line)) {
        first = &kv.second;
        firstKey = kv.first;
      }
    if (!first) return true;
    std::string why = "unknown key '" + firstKey.substr(0, 60) + "'";
    int cue = -1;
    if (std::sscanf(firstKey.c_str(), "cue%d.", &cue) == 1 && cue >= numCues)
      why = "key '" + firstKey.substr(0, 60) + "' of a cue that does not exist (cues=" +
            std::to_string(numCues) + ")";
    m_error = m_file + ", line " + std::to_string(first->line) + ": " + why;
    return false;
  }
  const std::string &error() const { return m_error; }
  const std::string &file() const { return m_file; }

 private:
  struct Entry {
    std::string value;
    int line;
    bool used = false;
  };
  std::map<std::string, Entry> m_values;
  std::string m_file;
  std::string m_error;

  const Entry *find(const std::string &key) {
    if (!m_error.empty()) return nullptr;
    auto it = m_values.find(key);
    if (it == m_values.end()) {
      m_error = m_file + ": missing key '" + key + "'";
      return nullptr;
    }
    it->second.used = true;
    return &it->second;
  }
  bool bad(const Entry &e, const std::string &key, const std::string &why) {
    if (m_error.empty())
      m_error = m_file + ", line " + std::to_string(e.line) + ": bad value '" + e.value.substr(0, 60) +
                "' of '" + key + "' (" + why + ")";
    return false;
  }
};

bool readCue(KeyValues &kv, int i, CueValues &c, std::vector<std::string> *warnings) {
  const std::string p = "cue" + std::to_string(i) + ".";
  if (!(kv.typeName(p + "extractor", c.extractor, extractorTypeByName) &&
        kv.typeName(p + "feature", c.feature, featureTypeByName) &&
        kv.number(p + "min_scale", c.minScale, kRegionScaleRange) &&
        kv.number(p + "max_scale", c.maxScale, kRegionScaleRange) &&
        kv.number(p + "region_factor", c.regionFactor, kRegionFactorRange) &&
        kv.number(p + "similarity", c.simThreshold, kStoredSimilarityRange) &&
        kv.number(p + "ssd_normalizer", c.ssdNormalizer, kStoredSsdNormalizerRange) &&
        kv.text(p + "codebook", c.codebookFile) &&
        kv.text(p + "occurrences", c.occurrenceFile)))
    return false;
  if (c.minScale > c.maxScale) return kv.failAt(p + "max_scale", "below the minimum scale");
  if (!(c.simThreshold < kStoredSimilarityRange.hi))
    return kv.failAt(p + "similarity", "must lie below 1");
  if (!(c.simThreshold > kStoredSimilarityRange.lo))
    return kv.failAt(p + "similarity", "must lie above 0");
  // Values older detectors hold but make-detector no longer writes: such a
  // detector loads and scores as it did, and its user learns why its
  // searches take long or find little.
  auto warn = [&](const std::string &key, const std::string &text) {
    if (warnings)
      warnings->push_back(kv.file() + ", line " + std::to_string(kv.lineOf(p + key)) + ": " + text);
  };
  const std::string ofCue = " of cue " + std::to_string(i) + " lies ";
  if (c.simThreshold < kSimilarityRange.lo)
    warn("similarity", "the similarity " + floatText(c.simThreshold) + ofCue + "below " +
                           floatText(kSimilarityRange.lo) +
                           " (the lowest make-detector -R takes): its clusters match most "
                           "features, which makes searches slow");
  if (!kSsdNormalizerRange.holds(c.ssdNormalizer))
    warn("ssd_normalizer",
         "the SSD normaliser " + floatText(c.ssdNormalizer) + ofCue + "outside " +
             floatText(kSsdNormalizerRange.lo) + " .. " + floatText(kSsdNormalizerRange.hi) +
             " (what make-detector -q takes): " +
             (c.ssdNormalizer > kSsdNormalizerRange.hi
                  ? "every feature matches every cluster, which makes searches slow"
                  : "hardly any feature matches a cluster"));
  if (c.codebookFile.empty()) return kv.failAt(p + "codebook", "no file name");
  if (c.occurrenceFile.empty()) return kv.failAt(p + "occurrences", "no file name");
  return true;
}

// Reads a detector file's text; the lines of the cues' feature keys come
// back in featureLines (per cue) for messages about their companion files,
// and what loads but deserves a word in warnings (both may be null).
bool readDetectorText(std::istream &in, const std::string &fileName, DetectorFile &out,
                      std::vector<int> *featureLines, std::vector<std::string> *warnings,
                      std::string &error) {
  KeyValues kv;
  if (!kv.read(in, fileName, "detector", error)) return false;
  DetectorFile f;
  int numCues = 0;
  bool ok = kv.text("category", f.det.category) && kv.text("pose", f.det.pose) &&
            kv.flag("flipped", f.det.flipped) &&
            kv.number("minsav_divisor", f.det.minSavingsDivisor, kMinSavingsDivisorRange) &&
            kv.integer("cue_combination", f.det.cueCombination, 0, 2) &&
            kv.optionalNumber("object_real_height", f.det.realHeight, kStoredRealHeightRange) &&
            kv.number("scale_step", f.reco.scaleStep, kScaleStepRange) &&
            kv.number("scale_min", f.reco.scaleMin, kObjectScaleRange) &&
            kv.number("scale_max", f.reco.scaleMax, kObjectScaleRange) &&
            kv.integer("object_width", f.reco.objWidth, 1, kMaxObjectSide) &&
            kv.integer("object_height", f.reco.objHeight, 1, kMaxObjectSide) &&
            kv.number("threshold", f.reco.threshold, kScoreRange) &&
            kv.number("min_savings", f.reco.minSavings, kScoreRange) &&
            kv.number("weight_pfig", f.reco.weightPFig, ValueRange{0, 1}) &&
            kv.flag("normalize_scale", f.reco.normalizeScale) &&
            kv.number("norm_scale_min", f.reco.normScaleMin, kNormScaleMinRange) &&
            kv.flag("resample", f.reco.resample) &&
            kv.number("max_vote_weight", f.reco.maxVoteWeight, kMaxVoteWeightRange) &&
            kv.number("exponent_factor", f.reco.exponentFactor, kExponentFactorRange) &&
            kv.optionalNumber("own_score", f.reco.ownScore, kScoreRange) &&
            kv.optionalNumber("sparse_share", f.reco.sparseShare, ValueRange{0, 1}) &&
            kv.optionalNumber("narrow_share", f.reco.narrowShare, ValueRange{0, 1}) &&
            kv.optionalInteger("support_parts", f.reco.supportParts, 0, kMaxSupportParts) &&
            kv.optionalInteger("narrow_features", f.reco.narrowFeatures, 0,
                               DetectorModel::kMaxFeatureCount) &&
            kv.optionalInteger("least_features", f.reco.leastFeatures, 0,
                               DetectorModel::kMaxFeatureCount) &&
            kv.optionalNumber("own_mdl", f.reco.ownMDL, kScoreRange) &&
            kv.optionalNumber("savings_vote_share", f.reco.savingsPerVoteShare, ValueRange{0, 10}) &&
            kv.optionalInteger("nested_smaller", f.reco.nestedSmaller, 0, 1) &&
            kv.optionalFlag("fitted_scale", f.reco.fittedScale) &&
            kv.optionalFlag("savings_vote_selected", f.reco.selectedSavingsPerVote) &&
            kv.optionalNumber("savings_vote_below", f.reco.savingsPerVoteBelow, ValueRange{0, 10}) &&
            kv.optionalNumber("layout_share", f.reco.layoutShare, ValueRange{0, 1}) &&
            kv.optionalNumber("layout_cover", f.reco.layoutCover, ValueRange{0, 1}) &&
            kv.integer("cues", numCues, 1, kMaxCues);
  if (ok && f.reco.scaleMin > f.reco.scaleMax)
    ok = kv.failAt("scale_max", "below the minimum scale");
  if (ok && scaleStepCount(f.reco.scaleMin, f.reco.scaleMax, f.reco.scaleStep) > kMaxScaleSteps)
    ok = kv.failAt("scale_step", "more than " + std::to_string(kMaxScaleSteps) +
                                     " voting scale steps from scale_min to scale_max");
  std::vector<int> lines;
  for (int i = 0; ok && i < numCues; i++) {
    CueValues c;
    ok = readCue(kv, i, c, warnings);
    f.cues.push_back(c);
    lines.push_back(kv.lineOf("cue" + std::to_string(i) + ".feature"));
  }
  if (ok) ok = kv.noKeyLeft(numCues);
  if (!ok) {
    error = kv.error();
    return false;
  }
  out = f;
  if (featureLines) *featureLines = lines;
  return true;
}

bool readDetectorFile(const std::string &fileName, DetectorFile &out,
                      std::vector<int> *featureLines, std::vector<std::string> *warnings,
                      std::string &error) {
  std::ifstream in;
  if (!openTextFile(in, fileName, error)) return false;
  return readDetectorText(in, fileName, out, featureLines, warnings, error);
}

}  // namespace

bool readDetectorFile(const std::string &fileName, DetectorFile &out, std::string &error) {
  return readDetectorFile(fileName, out, nullptr, nullptr, error);
}

bool writeDetectorFile(const std::string &fileName, const DetectorFile &f, std::string &error) {
  // Every value is one line: a line break in a name would add keys.
  if (!detectorNameFits(f.det.category, "category", error) ||
      !detectorNameFits(f.det.pose, "pose", error))
    return false;
  for (const CueValues &c : f.cues)
    if (!detectorNameFits(c.codebookFile, "codebook file name", error) ||
        !detectorNameFits(c.occurrenceFile, "occurrence file name", error))
      return false;
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "detector\n"
      << "category=" << f.det.category << "\n"
      << "pose=" << f.det.pose << "\n"
      << "flipped=" << (f.det.flipped ? 1 : 0) << "\n"
      << "minsav_divisor=" << floatText(f.det.minSavingsDivisor) << "\n"
      << "cue_combination=" << f.det.cueCombination << "\n"
      << "object_real_height=" << floatText(f.det.realHeight) << "\n"
      << "scale_step=" << floatText(f.reco.scaleStep) << "\n"
      << "scale_min=" << floatText(f.reco.scaleMin) << "\n"
      << "scale_max=" << floatText(f.reco.scaleMax) << "\n"
      << "object_width=" << f.reco.objWidth << "\n"
      << "object_height=" << f.reco.objHeight << "\n"
      << "threshold=" << floatText(f.reco.threshold) << "\n"
      << "min_savings=" << floatText(f.reco.minSavings) << "\n"
      << "weight_pfig=" << floatText(f.reco.weightPFig) << "\n"
      << "normalize_scale=" << (f.reco.normalizeScale ? 1 : 0) << "\n"
      << "norm_scale_min=" << floatText(f.reco.normScaleMin) << "\n"
      << "resample=" << (f.reco.resample ? 1 : 0) << "\n"
      << "max_vote_weight=" << floatText(f.reco.maxVoteWeight) << "\n"
      << "exponent_factor=" << floatText(f.reco.exponentFactor) << "\n";
  if (f.reco.ownScore > 0) out << "own_score=" << floatText(f.reco.ownScore) << "\n";
  if (f.reco.sparseShare > 0) out << "sparse_share=" << floatText(f.reco.sparseShare) << "\n";
  if (f.reco.narrowShare > 0) out << "narrow_share=" << floatText(f.reco.narrowShare) << "\n";
  if (f.reco.supportParts > 0) out << "support_parts=" << f.reco.supportParts << "\n";
  if (f.reco.narrowFeatures > 0) out << "narrow_features=" << f.reco.narrowFeatures << "\n";
  if (f.reco.leastFeatures > 0) out << "least_features=" << f.reco.leastFeatures << "\n";
  // The own MDL score only serves the savings-per-vote check: written with it.
  if (f.reco.savingsPerVoteShare > 0 && f.reco.ownMDL > 0)
    out << "own_mdl=" << floatText(f.reco.ownMDL) << "\n"
        << "savings_vote_share=" << floatText(f.reco.savingsPerVoteShare) << "\n";
  if (f.reco.nestedSmaller > 0) out << "nested_smaller=" << f.reco.nestedSmaller << "\n";
  if (f.reco.fittedScale) out << "fitted_scale=1\n";
  if (f.reco.selectedSavingsPerVote && f.reco.savingsPerVoteShare > 0 && f.reco.ownMDL > 0)
    out << "savings_vote_selected=1\n";
  if (f.reco.savingsPerVoteBelow > 0 && f.reco.savingsPerVoteShare > 0 && f.reco.ownMDL > 0)
    out << "savings_vote_below=" << floatText(f.reco.savingsPerVoteBelow) << "\n";
  if (f.reco.layoutShare > 0) out << "layout_share=" << floatText(f.reco.layoutShare) << "\n";
  if (f.reco.layoutCover > 0) out << "layout_cover=" << floatText(f.reco.layoutCover) << "\n";
  out << "cues=" << f.cues.size() << "\n";
  for (size_t i = 0; i < f.cues.size(); i++) {
    const CueValues &c = f.cues[i];
    const std::string p = "cue" + std::to_string(i) + ".";
    const bool known = c.extractor >= 0 && c.extractor < kNumExtractorNames && c.feature >= 0 &&
                       c.feature < kNumFeatureNames;
    out << p << "extractor=" << (known ? kExtractorNames[c.extractor] : "?") << "\n"
        << p << "feature=" << (known ? kFeatureNames[c.feature] : "?") << "\n"
        << p << "min_scale=" << floatText(c.minScale) << "\n"
        << p << "max_scale=" << floatText(c.maxScale) << "\n"
        << p << "region_factor=" << floatText(c.regionFactor) << "\n"
        << p << "similarity=" << floatText(c.simThreshold) << "\n"
        << p << "ssd_normalizer=" << floatText(c.ssdNormalizer) << "\n"
        << p << "codebook=" << c.codebookFile << "\n"
        << p << "occurrences=" << c.occurrenceFile << "\n";
  }
  // A file that the reader would refuse is not written: its text is read
  // back first (floats are written so that they read back exactly).
  const std::string text = out.str();
  std::istringstream back(text);
  DetectorFile reread;
  std::string why;
  if (!readDetectorText(back, fileName, reread, nullptr, nullptr, why)) {
    error = "The detector '" + fileName + "' would not read back: " + why;
    return false;
  }
  std::ofstream file(fileName.c_str(), std::ios::binary);
  if (!file) {
    error = "Couldn't open file '" + fileName + "' for writing";
    return false;
  }
  file << text;
  file.close();
  if (!file) {
    error = "Couldn't write file '" + fileName + "'";
    return false;
  }
  return true;
}

std::string directoryOf(const std::string &fileName) {
  const std::string::size_type slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string besides(const std::string &detectorFile, const std::string &name) {
  if (!name.empty() && name[0] == '/') return name;
  return directoryOf(detectorFile) + name;
}

namespace {

// The folder as the user named it: without the slash that ends it.
std::string shownFolder(const std::string &folder) {
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// A lock on a detector's directory while its files are read (shared) or
// replaced (exclusive): a reader never sees the files of one writer mixed
// with those of another, and writers replace their sets one after another.
// Without a directory that can be opened, nothing is locked. A lock that
// another process holds for longer than a moment is said to be waited for,
// so that a run held up by a stuck holder does not wait without a word.
class DirectoryLock {
 public:
  DirectoryLock(const std::string &fileName, bool exclusive) {
    const std::string dir = directoryOf(fileName);
    const std::string folder = dir.empty() ? "." : dir;
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    const int kind = exclusive ? LOCK_EX : LOCK_SH;
    // Tried for about a second before the wait is announced.
    for (int tries = 0; tries < 20; tries++) {
      if (flock(m_fd, kind | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;  // a folder that takes no lock is used unlocked
      usleep(50000);
    }
    reportErr() << "WARNING: waiting for the lock on the detector folder '" << shownFolder(folder)
                << "', which another program holds..." << std::endl;
    while (flock(m_fd, kind) != 0 && errno == EINTR) {
    }
  }
  ~DirectoryLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  DirectoryLock(const DirectoryLock &) = delete;
  DirectoryLock &operator=(const DirectoryLock &) = delete;

 private:
  int m_fd = -1;
};

// Where a file is read from: make-detector checks its temporaries under the
// names they will get.
std::string readFrom(const std::string &name, const std::map<std::string, std::string> *actual) {
  if (!actual) return name;
  auto it = actual->find(name);
  return it == actual->end() ? name : it->second;
}

}  // namespace

bool DetectorModel::load(const std::string &fileName, std::string &error, CodebookCache *cache) {
  DirectoryLock lock(fileName, false);
  return loadFiles(fileName, error, cache, nullptr);
}

bool DetectorModel::loadFiles(const std::string &fileName, std::string &error,
                              CodebookCache *cache,
                              const std::map<std::string, std::string> *actual) {
  DetectorFile f;
  std::vector<int> featureLines;
  std::vector<std::string> warnings;
  if (!readDetectorFile(readFrom(fileName, actual), f, &featureLines, &warnings, error))
    return false;
  std::vector<SharedContainer<Codebook>> books;
  std::vector<std::string> paths;
  std::vector<std::string> sources{fileName};
  std::vector<VSM> vsms;
  for (size_t j = 0; j < f.cues.size(); j++) {
    const CueValues &c = f.cues[j];
    const std::string cbName = besides(fileName, c.codebookFile);
    // The cue's feature type fixes the codebook's dimension.
    const int dimension = featureDimension(c.feature);
    const std::string featureAt = "the feature " + std::string(kFeatureNames[c.feature]) +
                                  " of cue " + std::to_string(j) + " (" + fileName + ", line " +
                                  std::to_string(featureLines[j]) + ")";
    SharedContainer<Codebook> book;
    VSM vsm;
    const std::string occName = besides(fileName, c.occurrenceFile);
    bool occurrencesRead = false;
    if (cache && !actual && cache->count(cbName) &&
        (*cache)[cbName]->dimension() == dimension) {
      book = (*cache)[cbName];
    } else {
      // The codebook and the occurrence table are read side by side, the
      // table without its cluster count checked: a table of the codebook's
      // count is the one read after it; any other table, or a failed read,
      // is read again after the codebook, as before, for its message.
      Codebook data;
      bool bookRead = false;
      parallelFor(2, [&](size_t part) {
        std::string unused;
        if (part == 0)
          bookRead = data.load(readFrom(cbName, actual), error, dimension, featureAt);
        else
          occurrencesRead = vsm.m_occurrences.load(readFrom(occName, actual), unused, -1, "");
      });
      if (!bookRead) return false;
      book = SharedContainer<Codebook>(data);
      occurrencesRead = occurrencesRead &&
                        vsm.m_occurrences.clusters.size() == (size_t)book->numClusters();
    }
    if (!occurrencesRead &&
        !vsm.m_occurrences.load(readFrom(occName, actual), error, book->numClusters(),
                                "the codebook '" + cbName + "'"))
      return false;
    vsm.m_regionFactor = c.regionFactor;
    vsm.setRecoParams(f.reco);
    vsm.learnObjectFigure();
    books.push_back(book);
    paths.push_back(cbName);
    sources.push_back(cbName);
    sources.push_back(occName);
    vsms.push_back(vsm);
  }
  if (cache && !actual)
    for (size_t i = 0; i < f.cues.size(); i++)
      (*cache)[besides(fileName, f.cues[i].codebookFile)] = books[i];
  for (const std::string &w : warnings) reportErr() << "WARNING: " << w << std::endl;
  settings = f;
  codebooks = books;
  codebookPaths = paths;
  sourceFiles = sources;
  cueVSMs = vsms;
  ownVSM = VSM();
  ownVSM.setRecoParams(f.reco);
  const size_t n = f.cues.size();
  points.assign(n, {});
  pointsMirrored.assign(n, {});
  matches.assign(n, {});
  matchesMirrored.assign(n, {});
  return true;
}

bool DetectorModel::save(const std::string &fileName, std::string &error,
                         const SaveCheck &check) const {
  // The codebooks and occurrence tables first, the detector file that names
  // them last; all are replaced together or none is.
  std::vector<OutputPart> parts;
  for (size_t i = 0; i < settings.cues.size(); i++) {
    const CueValues &c = settings.cues[i];
    if (i < codebooks.size() && !codebooks[i].isNull()) {
      const Codebook &book = *codebooks[i];
      parts.push_back({besides(fileName, c.codebookFile), [&book](const char *path) {
                         std::string why;
                         if (book.save(path, why)) return true;
                         reportOut() << why << std::endl;
                         return false;
                       }});
    }
    if (i < cueVSMs.size()) {
      const OccurrenceTable &occ = cueVSMs[i].m_occurrences;
      parts.push_back({besides(fileName, c.occurrenceFile), [&occ](const char *path) {
                         std::string why;
                         if (occ.save(path, why)) return true;
                         reportOut() << why << std::endl;
                         return false;
                       }});
    }
  }
  const DetectorFile &f = settings;
  parts.push_back({fileName, [&f](const char *path) {
                     std::string why;
                     if (writeDetectorFile(path, f, why)) return true;
                     reportOut() << why << std::endl;
                     return false;
                   }});
  // Devices and streams cannot take part in an all-or-nothing replacement.
  for (const OutputPart &part : parts) {
    if (outputPlace(part.name).kind == OutputPlace::kInPlace) {
      error = "Couldn't write the detector '" + fileName + "' (error writing " + part.name +
              ": not a regular file)";
      return false;
    }
  }
  // The output set's messages become part of the error.
  OutputSet outputs;
  bool written = true;
  std::string text;
  {
    ReportCapture messages;
    for (const OutputPart &part : parts)
      if (!(written = outputs.write(part.name, part.write))) break;
    text = messages.text();
  }
  if (!written) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string joined;
    for (char ch : text) joined += ch == '\n' ? std::string("; ") : std::string(1, ch);
    error = "Couldn't write the detector '" + fileName + "' (" + joined + ")";
    return false;
  }
  // The check reads this run's own temporaries; a failed check leaves the
  // files that were there as they were (the temporaries go with `outputs`).
  if (check) {
    std::map<std::string, std::string> temporaries;
    for (const OutputPart &part : parts) temporaries[part.name] = outputs.temporaryOf(part.name);
    if (!check(temporaries, error)) return false;
  }
  bool committed;
  {
    DirectoryLock lock(fileName, true);
    ReportCapture messages;
    committed = outputs.commit();
    text += messages.text();
  }
  if (!committed) error = "Couldn't write the detector '" + fileName + "' (" + text + ")";
  return committed;
}

std::string companionFileName(const std::string &detectorFile, int cueIndex, const CueValues &cue,
                              const char *suffix) {
  std::string name = detectorFile.substr(directoryOf(detectorFile).size());
  if (cueIndex > 0) name += "-" + std::to_string(cueIndex);
  return name + "-" + kExtractorNames[cue.extractor] + "-" + kFeatureNames[cue.feature] + suffix;
}

std::string savedDetectorFile(const std::string &fileName) {
  const OutputPlace place = outputPlace(fileName);
  return place.kind == OutputPlace::kReplaced ? place.path : fileName;
}

void nameCompanionsAfter(DetectorFile &file, const std::string &detectorFile) {
  for (size_t j = 0; j < file.cues.size(); j++) {
    CueValues &c = file.cues[j];
    c.codebookFile = companionFileName(detectorFile, (int)j, c, ".codebook");
    c.occurrenceFile = companionFileName(detectorFile, (int)j, c, ".occurrences");
  }
}

bool detectorNameFits(const std::string &text, const char *what, std::string &error) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7f) {
      error = std::string("the ") + what + " '" + text.substr(0, 60) +
              "' holds a line break or another control character, which a detector file "
              "cannot hold";
      return false;
    }
  return true;
}

std::string DetectorModel::matchKey(int cue, size_t features) const {
  const CueValues &c = settings.cues[(size_t)cue];
  std::ostringstream key;
  // Detectors that share a codebook file share the matches of a cue.
  const std::string book =
      (size_t)cue < codebookPaths.size() ? codebookPaths[(size_t)cue] : c.codebookFile;
  key << book << "|" << c.feature << "|" << floatText(c.simThreshold) << "|"
      << floatText(c.ssdNormalizer) << "|" << features;
  return key.str();
}

void DetectorModel::compareFeatures(int cue, const std::vector<FeatureValues> &features,
                                    bool mirrored, MatchCache *cache) {
  if (cue < 0 || cue >= numCues() || cue >= (int)codebooks.size() || codebooks[cue].isNull())
    return;
  const CueValues &c = settings.cues[(size_t)cue];
  std::vector<MatchList> &target = mirrored ? matchesMirrored : matches;
  target.resize(settings.cues.size());
  const std::string key = matchKey(cue, features.size());
  if (cache && cache->count(key)) {
    target[(size_t)cue] = *(*cache)[key];
    return;
  }
  target[(size_t)cue] =
      matchToCodebook(features, codebooks[cue]->centres, c.feature, c.simThreshold, c.ssdNormalizer);
  if (cache) (*cache)[key] = SharedContainer<MatchList>(target[(size_t)cue]);
}

bool DetectorModel::takeMatchesAlong(int cue, MatchesAlong &along, size_t count, bool mirrored,
                                     MatchCache *cache) {
  if (cue < 0 || cue >= numCues() || cue >= (int)codebooks.size() || codebooks[cue].isNull())
    return false;
  const CueValues &c = settings.cues[(size_t)cue];
  if (!along.used || along.matches.size() != count ||
      !along.used->sameAs(codebooks[cue]->centres, c.feature, c.simThreshold, c.ssdNormalizer))
    return false;
  std::vector<MatchList> &target = mirrored ? matchesMirrored : matches;
  target.resize(settings.cues.size());
  const std::string key = matchKey(cue, count);
  if (cache && cache->count(key)) {
    target[(size_t)cue] = *(*cache)[key];
    return true;
  }
  target[(size_t)cue] = std::move(along.matches);
  along.used.reset();
  if (cache) (*cache)[key] = SharedContainer<MatchList>(target[(size_t)cue]);
  return true;
}

Segmentation DetectorModel::segmentHypothesis(const Hypothesis &h,
                                              const std::vector<HoughVote> &votes, int width,
                                              int height, const ObjectPose &pose) const {
  const RecoValues &r = settings.reco;
  const int bw = (int)std::floor(r.objWidth * h.dScale * 1.75f + 0.5f);
  const int bh = (int)std::floor(r.objHeight * h.dScale * 1.75f + 0.5f);
  const int x0 = std::max(h.x - bw / 2, 0), y0 = std::max(h.y - bh / 2, 0);
  const int ww = std::max(std::min(width - x0, bw), 0), wh = std::max(std::min(height - y0, bh), 0);
  std::vector<Segmentation> perCue;
  for (int j = 0; j < numCues(); j++) {
    std::vector<HoughVote> normal, mirrored;
    for (const HoughVote &v : votes)
      if (v.getCueIdx() == j) (v.value() < 0 ? mirrored : normal).push_back(v);
    // Each side's votes lay their matched regions' patches, and the object
    // figure the cue learnt over the whole object at the hypothesis.
    const VSM &vsm = cueVSMs[(size_t)j];
    auto weightOf = [](const std::vector<HoughVote> &list) {
      double w = 0;
      for (const HoughVote &v : list) w += v.getWeight();
      return (float)w;
    };
    // The side the hypothesis' pose was fitted to lays the figure in that
    // pose, the other one upright at the hypothesis' scale.
    auto addFigure = [&](Segmentation &seg, float weight, bool side) {
      const float upright[4] = {h.dScale, 0, 0, h.dScale};
      const float fitted[4] = {pose.a11, pose.a12, pose.a21, pose.a22};
      const bool inPose = !pose.upright && side == h.bFlipped;
      vsm.addObjectFigure(seg, (float)h.x + (inPose ? pose.shiftX : 0.0f),
                          (float)h.y + (inPose ? pose.shiftY : 0.0f), inPose ? fitted : upright,
                          weight, side);
      seg.updateSegmentation();
    };
    std::vector<Segmentation> both;
    both.push_back(vsm.drawSegmentation(normal, points[(size_t)j], x0, y0, ww, wh, width, height));
    addFigure(both.back(), weightOf(normal), false);
    if (!mirrored.empty()) {
      both.push_back(vsm.drawSegmentation(mirrored, pointsMirrored[(size_t)j], x0, y0, ww, wh,
                                          width, height));
      addFigure(both.back(), weightOf(mirrored), true);
    }
    perCue.push_back(add(std::move(both)));
  }
  if (perCue.empty()) return Segmentation(x0, y0, ww, wh, width, height);
  switch (settings.det.cueCombination) {
    case 1: return avg(perCue);
    case 2: return max(perCue);
    default: return add(std::move(perCue));
  }
}

namespace {

// Keeps the hypotheses, with their support, for which keep(h) holds, in
// their order.
template <class Keep>
void keepHypotheses(std::vector<Hypothesis> &hypos, std::vector<std::vector<HoughVote>> &support,
                    Keep keep) {
  std::vector<Hypothesis> keptHypos;
  std::vector<std::vector<HoughVote>> keptSupport;
  for (size_t h = 0; h < hypos.size(); h++) {
    if (!keep(h)) continue;
    keptHypos.push_back(hypos[h]);
    keptSupport.push_back(std::move(support[h]));
  }
  hypos.swap(keptHypos);
  support.swap(keptSupport);
}

}  // namespace

void DetectorModel::dropLocalPatterns(std::vector<Hypothesis> &hypos,
                                      std::vector<std::vector<HoughVote>> &support) const {
  // Features spread over an object fall into many parts of its box: four
  // or more agreeing features all in one of its 4 x 4 parts are one local
  // pattern (a row of pins, a window) that repeats on things of the same
  // kind, not the object. Spread over the box they would all meet in one
  // part with odds of 1 in 4096. An object seen larger than in its training
  // photo shows no finer detail there (often less, when it was enlarged), so
  // its matches gather at its coarse parts: from kLocalPatternMaxScale up
  // the rule would drop true objects and is not applied.
  keepHypotheses(hypos, support, [&](size_t h) {
    const Hypothesis &H = hypos[h];
    std::set<std::pair<int, int>> features;  // (cue and side, feature)
    std::set<int> parts;
    for (const HoughVote &v : support[h]) {
      const size_t cue = (size_t)v.getCueIdx();
      const bool mirrored = v.value() < 0;
      const std::vector<std::vector<InterestPoint>> &all = mirrored ? pointsMirrored : points;
      const int f = v.getFeatureIdx();
      if (cue >= all.size() || f < 0 || f >= (int)all[cue].size() || H.nBoxWidth <= 0 ||
          H.nBoxHeight <= 0)
        continue;
      const InterestPoint &p = all[cue][(size_t)f];
      const int px = (int)std::floor(kLocalParts * (double)(p.x - H.nBoxX1) / H.nBoxWidth);
      const int py = (int)std::floor(kLocalParts * (double)(p.y - H.nBoxY1) / H.nBoxHeight);
      if (px < 0 || py < 0 || px >= kLocalParts || py >= kLocalParts) continue;
      features.insert({(int)cue * 2 + mirrored, f});
      parts.insert(py * kLocalParts + px);
    }
    return !(features.size() >= kLocalPatternFeatures && parts.size() == 1 &&
             H.dScale < kLocalPatternMaxScale);
  });
}

void DetectorModel::dropSparseSupport(std::vector<Hypothesis> &hypos,
                                      std::vector<std::vector<HoughVote>> &support,
                                      float ownScore, float share) const {
  // An object's matched features grow with its area in the image: at scale
  // s it gathers about s^2 times what it scores in its own photo, less what
  // blur, tilt and cover take away. A hypothesis below kSparseShare of that
  // is a few parts that happen to agree, as on things of the same kind; it
  // tells most where the hypothesis is large and t_S is a small share.
  // Cues whose clutter gathers more votes take a larger share.
  if (!(ownScore > 0)) return;
  if (!(share > 0)) share = kSparseShare;
  keepHypotheses(hypos, support, [&](size_t h) {
    const float s = hypos[h].dScale;
    return !(hypos[h].dScore < share * ownScore * s * s);
  });
}

size_t DetectorModel::distinctFeatures(const std::vector<HoughVote> &votes) {
  std::set<std::pair<int, int>> features;  // (cue and side, feature)
  for (const HoughVote &v : votes)
    features.insert({v.getCueIdx() * 2 + (v.value() < 0), v.getFeatureIdx()});
  return features.size();
}

bool DetectorModel::nestedInLarger(const Hypothesis &h, const std::vector<Hypothesis> &stronger) {
  // An extractor whose regions come at a few scale levels (the DoG
  // pyramid's, 1.5 apart) lets the object's own texture match occurrences a
  // level off: besides the object at its scale, its inner part votes for
  // the object at a level smaller, centred where it stands. That hypothesis
  // is weaker than the whole, but the MDL selection divides scores by the
  // squared scale and may take it first, and then the whole lies on it
  // and is passed over. One object stands at one scale: a smaller
  // hypothesis centred in a stronger one's box that holds its centre in
  // turn is taken for such a part. Two objects side by side do not hold
  // each other's centres.
  auto holds = [](const Hypothesis &box, const Hypothesis &c) {
    return c.x >= box.nBoxX1 && c.x < box.nBoxX1 + box.nBoxWidth && c.y >= box.nBoxY1 &&
           c.y < box.nBoxY1 + box.nBoxHeight;
  };
  return std::any_of(stronger.begin(), stronger.end(), [&](const Hypothesis &g) {
    return h.dScale < g.dScale && holds(g, h) && holds(h, g);
  });
}

void DetectorModel::dropFewFeatures(std::vector<Hypothesis> &hypos,
                                    std::vector<std::vector<HoughVote>> &support,
                                    int least) const {
  // A cue whose single regions match many clusters at once can raise a
  // hypothesis from one or two regions that agree by chance; where its true
  // objects always show more, such hypotheses are dropped.
  if (least <= 1) return;
  keepHypotheses(hypos, support,
                 [&](size_t h) { return distinctFeatures(support[h]) >= (size_t)least; });
}

float DetectorModel::coveredShare(const std::vector<HoughVote> &votes) const {
  // The object's learnt box on a grid; a cell is covered when it lies in
  // the region of an occurrence that one of the votes came from.
  const RecoValues &r = settings.reco;
  const int n = kCoverGrid;
  const float cellW = (float)r.objWidth / n, cellH = (float)r.objHeight / n;
  std::vector<char> covered((size_t)n * n, 0);
  std::set<std::pair<int, std::pair<int, int>>> seen;  // (cue, cluster, occurrence)
  for (const HoughVote &v : votes) {
    const size_t cue = (size_t)v.getCueIdx();
    if (cue >= cueVSMs.size() || cue >= settings.cues.size()) continue;
    const OccurrenceTable &occ = cueVSMs[cue].m_occurrences;
    const int c = v.getClusterIdx(), o = v.getOccurrenceIdx();
    if (c < 0 || c >= occ.numClusters() || o < 0 || o >= (int)occ.clusters[(size_t)c].size() ||
        !seen.insert({(int)cue, {c, o}}).second)
      continue;
    const Occurrence &oc = occ.clusters[(size_t)c][(size_t)o];
    const float radius = oc.ratio * settings.cues[cue].regionFactor;
    const float cx = oc.dx + r.objWidth / 2.0f, cy = oc.dy + r.objHeight / 2.0f;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(radius > 0 && std::isfinite(radius)))
      continue;
    // Cell bounds clamped as floats first: a huge region must not overflow.
    auto cell = [n](float at) { return (int)std::min(std::max(std::floor(at), -1.0f), (float)n); };
    const int i0 = std::max(0, cell((cx - radius) / cellW));
    const int i1 = std::min(n - 1, cell((cx + radius) / cellW));
    const int j0 = std::max(0, cell((cy - radius) / cellH));
    const int j1 = std::min(n - 1, cell((cy + radius) / cellH));
    for (int j = j0; j <= j1; j++)
      for (int i = i0; i <= i1; i++) {
        const float dx = (i + 0.5f) * cellW - cx, dy = (j + 0.5f) * cellH - cy;
        if (dx * dx + dy * dy <= radius * radius) covered[(size_t)j * n + i] = 1;
      }
  }
  int count = 0;
  for (char c : covered) count += c;
  return (float)count / (float)(n * n);
}

void DetectorModel::dropNarrowSupport(std::vector<Hypothesis> &hypos,
                                      std::vector<std::vector<HoughVote>> &support,
                                      float ownScore, float share, int minFeatures) const {
  // A hypothesis made of one part of the object's texture found elsewhere
  // (a corner of a board on another board, one wing of a facade) may gather
  // many votes, but they all come from the few places of the object that
  // part covers. Its vote score is counted here with the share of the
  // object its supporting occurrences cover, against what the object scores
  // in its own photo at that scale: a true object, even a weak one, spreads
  // its votes over the object. Fewer than kLocalPatternFeatures features
  // cover little by nature, whether part or whole (a small or dim object
  // may be found through one or two matches), so they are not judged here.
  // Cues whose true objects cover more of it per vote, or whose few-feature
  // hypotheses are as often parts found elsewhere, take a share and a
  // feature count of their own.
  if (!(ownScore > 0)) return;
  if (!(share > 0)) share = kCoveredShare;
  const size_t fewest = minFeatures > 0 ? (size_t)minFeatures : kLocalPatternFeatures;
  keepHypotheses(hypos, support, [&](size_t h) {
    const float s = hypos[h].dScale;
    return !(distinctFeatures(support[h]) >= fewest &&
             hypos[h].dScore * coveredShare(support[h]) < share * ownScore * s * s);
  });
}

void DetectorModel::dropClusteredSupport(std::vector<Hypothesis> &hypos,
                                         std::vector<std::vector<HoughVote>> &support,
                                         int leastParts) const {
  // Some extractors find one structure as several nested regions (MSER's
  // nested blobs at one spot), and a large one of them may match a large
  // part of the object: a few such regions at one place agree on a centre
  // anywhere that structure repeats. An object's own matches spread over
  // its box. The places are the cells of a grid whose steps are a quarter
  // of the box's sides (features outside the box count in cells of their
  // own).
  if (leastParts <= 1) return;
  keepHypotheses(hypos, support, [&](size_t h) {
    const Hypothesis &H = hypos[h];
    std::set<std::pair<int, int>> parts;
    for (const HoughVote &v : support[h]) {
      const size_t cue = (size_t)v.getCueIdx();
      const std::vector<std::vector<InterestPoint>> &all = v.value() < 0 ? pointsMirrored : points;
      const int f = v.getFeatureIdx();
      if (cue >= all.size() || f < 0 || f >= (int)all[cue].size()) continue;
      const InterestPoint &p = all[cue][(size_t)f];
      parts.insert({(int)std::floor(kLocalParts * (double)(p.x - H.nBoxX1) / std::max(H.nBoxWidth, 1)),
                    (int)std::floor(kLocalParts * (double)(p.y - H.nBoxY1) / std::max(H.nBoxHeight, 1))});
    }
    return (int)parts.size() >= leastParts;
  });
}

void DetectorModel::dropLowSavingsPerVote(
    std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
    const std::function<bool(const Hypothesis &)> &scored) const {
  // The MDL score counts the pixels a hypothesis' segmentation explains; a
  // true object, even a weak one, explains about as much per unit of its
  // vote score as the object does in its own photo. A repeated structure
  // of the object found elsewhere (a facade's windows on other facades)
  // gathers many strong votes from a few matched parts that explain a
  // small area: its savings per vote fall far below the own photo's.
  const RecoValues &r = settings.reco;
  if (!(r.savingsPerVoteShare > 0 && r.ownScore > 0 && r.ownMDL > 0)) return;
  std::vector<Hypothesis> keptHypos;
  std::vector<Segmentation> keptSegs;
  for (size_t h = 0; h < hypos.size(); h++) {
    const Hypothesis &H = hypos[h];
    const bool judged = !scored || scored(H);
    if (judged && !savingsPerVoteReached(H, H.dScoreMDL)) continue;
    keptHypos.push_back(H);
    if (h < segs.size()) keptSegs.push_back(std::move(segs[h]));
  }
  hypos.swap(keptHypos);
  if (!segs.empty()) segs.swap(keptSegs);
}

bool DetectorModel::savingsPerVoteReached(const Hypothesis &h, float mdlScore) const {
  const RecoValues &r = settings.reco;
  const float share = r.savingsPerVoteShare;
  if (!(share > 0 && r.ownScore > 0 && r.ownMDL > 0)) return true;
  // A hypothesis that explains this much of the object is judged as a whole
  // object, however little it explains per vote.
  if (r.savingsPerVoteBelow > 0 && !(mdlScore < r.savingsPerVoteBelow * r.ownMDL)) return true;
  return !(mdlScore / r.ownMDL < share * h.dScore / r.ownScore);
}

void DetectorModel::takePoseScale(Hypothesis &h, const ObjectPose &pose) const {
  if (!(pose.scale > 0) || !std::isfinite(pose.scale)) return;
  setScaleAndBox(h, pose.scale, settings.reco.objWidth, settings.reco.objHeight);
}

void DetectorModel::processTestImg(int width, int height, int binSize,
                                   std::vector<Hypothesis> &hypos,
                                   std::vector<Segmentation> &segs, bool verbose,
                                   bool keepSegmentations,
                                   const std::function<bool(const Hypothesis &)> &scored) {
  hypos.clear();
  segs.clear();
  const RecoValues &r = settings.reco;
  const float lo = r.scaleMin - r.scaleStep / 2, hi = r.scaleMax + r.scaleStep / 2;
  const int steps = scaleStepCount(r.scaleMin, r.scaleMax, r.scaleStep);
  ownVSM.setRecoParams(r);
  ownVSM.createVotingSpace(width, height, binSize, lo, hi, steps, false);
  for (VSM &v : cueVSMs) v.setImageSize(width, height);

  // Every match votes for each occurrence of its cluster: the votes of
  // features [from, to) of one cue and side.
  struct VoteBlock {
    int cue = 0;
    bool mirrored = false;
    size_t from = 0, to = 0;
    size_t held = 0;  // the votes the space keeps
  };
  auto forEachVote = [&](const VoteBlock &b, auto &&visit) {
    const int j = b.cue;
    const CueValues &c = settings.cues[(size_t)j];
    const OccurrenceTable &occ = cueVSMs[(size_t)j].m_occurrences;
    const bool mirrored = b.mirrored;
    const std::vector<InterestPoint> &pts = mirrored ? pointsMirrored[(size_t)j] : points[(size_t)j];
    const MatchList &ml = mirrored ? matchesMirrored[(size_t)j] : matches[(size_t)j];
    for (size_t i = b.from; i < b.to; i++) {
      const InterestPoint &p = pts[i];
      for (const ClusterMatch &m : ml[i]) {
        if (m.cluster < 0 || m.cluster >= occ.numClusters()) continue;
        const std::vector<Occurrence> &list = occ.clusters[(size_t)m.cluster];
        for (size_t o = 0; o < list.size(); o++) {
          const Occurrence &oc = list[o];
          const float w = voteWeight(m.similarity, c.simThreshold, r.exponentFactor, oc.weight,
                                     (float)list.size(), r.maxVoteWeight);
          const float S = p.scale / oc.ratio;
          const float dx = mirrored ? -oc.dx : oc.dx;
          visit(HoughVote(p.x - S * dx, p.y - S * oc.dy, S, w, mirrored ? -1.0f : 1.0f, (int)i,
                          m.cluster, (int)o, oc.tag, j));
        }
      }
    }
  };
  // The votes in the order of cues, sides and features, in blocks of
  // features: counted side by side, then cast block by block in that order.
  const size_t kVoteBlock = 64;
  std::vector<VoteBlock> blocks;
  for (int j = 0; j < numCues(); j++)
    for (int side = 0; side < 2; side++) {
      const bool mirrored = side == 1;
      if (mirrored && !settings.det.flipped) continue;
      const size_t n = std::min(mirrored ? matchesMirrored[(size_t)j].size() : matches[(size_t)j].size(),
                                mirrored ? pointsMirrored[(size_t)j].size() : points[(size_t)j].size());
      for (size_t from = 0; from < n; from += kVoteBlock) {
        VoteBlock b;
        b.cue = j;
        b.mirrored = mirrored;
        b.from = from;
        b.to = std::min(n, from + kVoteBlock);
        blocks.push_back(b);
      }
    }
  // A busy image casts millions of votes, many of them outside the space:
  // those the space keeps are counted first and get their room at once,
  // instead of a list grown by doubling to up to twice their size.
  parallelFor(blocks.size(), [&](size_t k) {
    forEachVote(blocks[k], [&](const HoughVote &v) { blocks[k].held += ownVSM.holds(v) ? 1 : 0; });
  });
  size_t kept = 0;
  for (const VoteBlock &b : blocks) kept += b.held;
  // What the extraction and matching freed goes back before the votes and
  // their search take their room (a model that drops its votes is one
  // whose peak memory matters).
  if (!keepVotes) releaseFreedMemory();
  ownVSM.reserveVotes(kept);
  // Cast in batches of blocks: a batch's votes are made on the cores, each
  // block's into a buffer of its own, then added block after block.
  const size_t kBatchVotes = size_t(1) << 18;
  std::vector<std::vector<HoughVote>> made;
  for (size_t first = 0; first < blocks.size();) {
    size_t last = first, inBatch = 0;
    while (last < blocks.size() && (last == first || inBatch + blocks[last].held <= kBatchVotes))
      inBatch += blocks[last++].held;
    made.assign(last - first, {});
    parallelFor(last - first, [&](size_t k) {
      std::vector<HoughVote> &out = made[k];
      out.reserve(blocks[first + k].held);
      forEachVote(blocks[first + k], [&](const HoughVote &v) {
        if (ownVSM.holds(v)) out.push_back(v);
      });
    });
    ownVSM.addVotes(made);
    first = last;
  }
  if (verbose)
    reportOut() << "    " << ownVSM.voteCount() << " votes cast." << std::endl;

  std::vector<std::vector<uint32_t>> found;
  hypos = ownVSM.findHypotheses(r.threshold, found);
  // Each hypothesis is judged on its own votes alone: they are copied out
  // one hypothesis at a time, and kept only for those that pass (a busy
  // image's hypotheses share many votes, and most do not pass).
  std::vector<std::vector<HoughVote>> support;
  {
    std::vector<Hypothesis> passed;
    for (size_t h = 0; h < hypos.size(); h++) {
      std::vector<Hypothesis> one{hypos[h]};
      std::vector<std::vector<HoughVote>> votes(1);
      votes[0].reserve(found[h].size());
      for (uint32_t k : found[h]) votes[0].push_back(ownVSM.vote(k));
      std::vector<uint32_t>().swap(found[h]);
      dropLocalPatterns(one, votes);
      dropSparseSupport(one, votes, r.ownScore, r.sparseShare);
      dropNarrowSupport(one, votes, r.ownScore, r.narrowShare, r.narrowFeatures);
      dropClusteredSupport(one, votes, r.supportParts);
      dropFewFeatures(one, votes, r.leastFeatures);
      if (one.empty()) continue;
      // Hypotheses come strongest first: each is checked against those
      // passed before it.
      if (r.nestedSmaller > 0 && nestedInLarger(one[0], passed)) continue;
      passed.push_back(one[0]);
      // A hypothesis that is not to be scored needs its votes no more.
      if (scored && !scored(one[0])) std::vector<HoughVote>().swap(votes[0]);
      support.push_back(std::move(votes[0]));
    }
    hypos.swap(passed);
  }
  if (!keepVotes) {
    ownVSM.dropVotes();
    // What the search freed goes back too: the pose pairs come next.
    releaseFreedMemory();
  }
  // Each hypothesis is posed and segmented on its own, spread over the cores:
  // first every pose, then every segmentation (each with a memory budget of
  // its own), so that the many pairs of a few hypotheses' fits run side by
  // side even where their segmentations, as large as the image, cannot.
  if (keepSegmentations) segs.resize(hypos.size());
  std::vector<size_t> wanted;
  for (size_t h = 0; h < hypos.size(); h++)
    if (!scored || scored(hypos[h])) wanted.push_back(h);
  std::vector<ObjectPose> poses(hypos.size());
  // Hypotheses whose support does not lay out the object in one pose are
  // dropped unsegmented (the detector's layout rules; none without them).
  std::vector<char> misfit(hypos.size(), 0);
  const std::vector<char> learntCells =
      r.layoutCover > 0 ? learntLayoutCells(kLayoutGrid) : std::vector<char>();
  auto pose = [&](size_t h) {
    ObjectPose fitted;
    poses[h] = refinePose(hypos[h], &fitted);
    misfit[h] = !layoutAgrees(hypos[h], support[h], fitted, learntCells);
  };
  auto segment = [&](size_t h) {
    if (misfit[h]) return;
    const ObjectPose &pose = poses[h];
    Segmentation seg = segmentHypothesis(hypos[h], support[h], width, height, pose);
    // A cue whose regions come at a few fixed scales votes only for a few
    // object scales (its grid's scales over the training scales), so an
    // object between them is found at the nearest one; the pose fitted to
    // its features' positions measures the scale between the steps.
    if (r.fittedScale && !pose.upright) takePoseScale(hypos[h], pose);
    hypos[h].dScoreMDL =
        ownVSM.getMDLScore(seg.getSumPFig(), seg.getSumSegArea(), hypos[h].dScale);
    if (keepSegmentations) segs[h] = std::move(seg);
  };
  // The pose pairs of the hypotheses posed at once (tens of bytes a pair,
  // millions of pairs a hypothesis in a busy image) share a budget; the
  // threads fewer lanes leave free help each fit instead. A fit that reads
  // its pairs in runs holds about a million at most (a run, its bytes per
  // pair and the agreeing pairs copied out).
  const double kPoseBudget = 160e6;  // bytes
  const double kBytesPerPair = sizeof(PoseCorrespondence) + 28.0;
  const double kStreamedPairs = double(size_t(1) << 20);
  std::vector<size_t> pairBounds(wanted.size() > 1 ? wanted.size() : 0, 0);
  parallelFor(pairBounds.size(), [&](size_t i) {
    const Hypothesis &h = hypos[wanted[i]];
    const float reach = (float)std::max(r.objWidth, r.objHeight) * h.dScale;
    pairBounds[i] = posePairBound(h, reach, h.bFlipped);
  });
  double largestPairs = 0;
  for (size_t b : pairBounds)
    largestPairs = std::max(largestPairs, b > kHeldPosePairs ? kStreamedPairs : (double)b);
  const size_t poseLanes =
      std::min({(size_t)workerThreads(), wanted.size(),
                (size_t)std::max(1.0, kPoseBudget / (largestPairs * kBytesPerPair + 1))});
  // Many hypotheses share the cores among them, as many at once as their
  // planes fit in a memory budget (each drawing holds several planes of its
  // window, up to the image's size); a few are each drawn by all the cores.
  // (The fits keep the votes' scales, so the windows are known before them.)
  double largestWindow = 1;
  for (size_t h : wanted) {
    const double bw = std::floor(r.objWidth * hypos[h].dScale * 1.75f + 0.5f);
    const double bh = std::floor(r.objHeight * hypos[h].dScale * 1.75f + 0.5f);
    largestWindow = std::max(largestWindow, std::min(bw, (double)width) * std::min(bh, (double)height));
  }
  const double kSegmentationBudget = 160e6;  // bytes
  const double kPlanesPerDrawing = 12;       // float planes alive while one is drawn
  const size_t segmentLanes = std::min((size_t)workerThreads(),
                                       (size_t)std::max(1.0, kSegmentationBudget /
                                                                 (largestWindow * 4 * kPlanesPerDrawing)));
  const bool segmentInLanes =
      wanted.size() >= (size_t)workerThreads() && std::min(segmentLanes, wanted.size()) > 1;
  // In lanes, the segmentations with the most votes to lay go first, so that
  // no long one is left to run alone at the end (each segmentation writes
  // only its own hypothesis' results).
  std::vector<size_t> segmentOrder(wanted);
  std::stable_sort(segmentOrder.begin(), segmentOrder.end(),
                   [&](size_t a, size_t b) { return support[a].size() > support[b].size(); });
  bool segmented = false;
  if (poseLanes > 1) {
    // Each lane takes the next hypothesis when it is free, those with the
    // most pose pairs first, so that no long fit starts last; one more task
    // lays the learnt figures meanwhile (the fits do not read them, the
    // segmentations after do). Each fit writes only its own pose. Where the
    // segmentations run in as many lanes, a lane free of fits goes on with
    // the segmentations of hypotheses already posed (waiting for a fit still
    // running helps with its loops), so that no core waits for the last fits.
    // A lane holds one fit's pairs or one drawing's planes at a time, each
    // within its budget for as many lanes.
    std::vector<size_t> order(wanted.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return pairBounds[a] > pairBounds[b]; });
    const bool overlap = segmentInLanes && segmentLanes >= poseLanes;
    std::vector<std::atomic<bool>> posed(hypos.size());
    std::atomic<size_t> next{0}, nextSegment{0};
    std::atomic<bool> fitFailed{false};  // (out of memory) no lane waits for it
    parallelForEach(poseLanes + 1, [&](size_t task) {
      if (task == 0) {
        for (const VSM &v : cueVSMs) v.prepareObjectFigure();
        return;
      }
      for (size_t k; (k = next++) < order.size();) {
        try {
          pose(wanted[order[k]]);
        } catch (...) {
          fitFailed = true;
          throw;
        }
        posed[wanted[order[k]]].store(true, std::memory_order_release);
      }
      if (!overlap) return;
      for (size_t k; (k = nextSegment++) < segmentOrder.size();) {
        const size_t h = segmentOrder[k];
        while (!posed[h].load(std::memory_order_acquire)) {
          if (fitFailed) return;
          if (!helpWithInnerLoop()) std::this_thread::yield();
        }
        segment(h);
      }
    });
    segmented = overlap;
  } else {
    for (size_t h : wanted) pose(h);
    if (!wanted.empty())
      for (const VSM &v : cueVSMs) v.prepareObjectFigure();
  }
  if (!segmented && segmentInLanes) {
    std::atomic<size_t> next{0};
    parallelForEach(std::min(segmentLanes, wanted.size()), [&](size_t) {
      for (size_t k; (k = next++) < segmentOrder.size();) segment(segmentOrder[k]);
    });
  } else if (!segmented) {
    for (size_t h : wanted) segment(h);
  }
  dropMisfits(hypos, segs, misfit);
  dropLowSavingsPerVote(hypos, segs, scored);
  if (verbose)
    for (const Hypothesis &h : hypos) printHypothesisMDL(h);
}
