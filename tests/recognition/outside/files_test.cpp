// The stand-in's file readers and writers: detector, codebook, occurrence,
// calibration and annotation-list files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "ImageContent/report.h"
#include "recognition/outside/model/calibrationData.h"
#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/io/tokenReader.h"
#include "tests/support/scratch.h"

namespace {

const char *kDetector =
    "detector\n"
    "category=car\npose=side\nflipped=1\nminsav_divisor=2\ncue_combination=0\n"
    "scale_step=0.1\nscale_min=0.5\nscale_max=2\nobject_width=64\nobject_height=32\n"
    "threshold=3.5\nmin_savings=120\nweight_pfig=0.9\nnormalize_scale=1\nnorm_scale_min=0.4\n"
    "resample=0\nmax_vote_weight=0.5\nexponent_factor=1.5\ncues=1\n"
    "cue0.extractor=HesLap\ncue0.feature=SIFT\ncue0.min_scale=1.5\ncue0.max_scale=30\n"
    "cue0.region_factor=3\ncue0.similarity=0.7\ncue0.ssd_normalizer=0.002\n"
    "cue0.codebook=car.codebook\ncue0.occurrences=car.occurrences\n";
// A centre line of a SIFT codebook (128 values): the given ones, then zeros.
std::string centre(const std::string &first, int count) {
  // Pads the given values with zeros to the 128 a SIFT centre holds; count must equal the number
  // of values in first, e.g. centre("1 0 0", 3) adds 125 zeros, and a wrong count gives a line of
  // another length.
  std::string line = first;
  for (int i = count; i < 128; i++) line += " 0";
  return line + "\n";
}
const std::string kCodebook =
    "codebook\n2 128\n" + centre("1 0 0", 3) + centre("0 0.5 0.25", 3);
// The last occurrence has a figure-ground patch: the upper half background,
// the lower half object but for its last cell.
const std::string kOccurrences =
    "occurrences\n2\n"
    "cluster 0 2 2\n1 -0.5 0.25 0 1 1\n0.5 0.5 0 3 1 0.25\n"
    "cluster 1 1 1\n2 0 -1 0 0.5 0 patch:" + std::string(128, '0') + std::string(127, 'f') +
    "8\n";

// Replaces only the first match; when from is absent the current test fails and the text comes
// back unchanged, so a mistyped case cannot pass quietly as the sound file.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const std::string::size_type at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The cue lines of kDetector name car.codebook and car.occurrences, so all three files are written
// side by side in dir; the returned path is that of car.det, which is what load takes.
std::string writeDetector(const std::string &dir, const std::string &det = kDetector,
                          const std::string &codebook = kCodebook,
                          const std::string &occurrences = kOccurrences) {
  writeFile(dir, "car.codebook", codebook);
  writeFile(dir, "car.occurrences", occurrences);
  return writeFile(dir, "car.det", det);
}

TEST(DetectorFiles, LoadsEveryValue) {
  const std::string dir = scratchDir();
  DetectorModel m;
  std::string error;
  ASSERT_TRUE(m.load(writeDetector(dir), error)) << error;
  const DetectorFile &f = m.settings;
  EXPECT_EQ(f.det.category, "car");
  EXPECT_TRUE(f.det.flipped);
  // minsav_divisor=2 in the file; flipped=1 reads as true.
  EXPECT_FLOAT_EQ(f.det.minSavingsDivisor, 2);
  // A file without the object's real height gets the default.
  EXPECT_FLOAT_EQ(f.det.realHeight, 1.0f);
  EXPECT_EQ(f.reco.objWidth, 64);
  EXPECT_FLOAT_EQ(f.reco.threshold, 3.5f);
  EXPECT_TRUE(f.reco.normalizeScale);
  EXPECT_FLOAT_EQ(f.reco.exponentFactor, 1.5f);
  ASSERT_EQ(f.cues.size(), 1u);
  EXPECT_EQ(f.cues[0].extractor, kExtHesLap);
  EXPECT_EQ(f.cues[0].feature, kFeatSIFT);
  // Two clusters from the codebook header "2 128"; the second centre's third value is 0.25.
  ASSERT_EQ(m.codebooks[0]->numClusters(), 2);
  EXPECT_FLOAT_EQ(m.codebooks[0]->centres[1][2], 0.25f);
  // The header "cluster 0 2 2" gives cluster 0 two occurrences and the normaliser 2; in an
  // occurrence line the fourth value is the tag and the sixth the figure share, so "0.5 0.5 0 3 1
  // 0.25" yields tag 3 and figure 0.25.
  const OccurrenceTable &occ = m.cueVSMs[0].m_occurrences;
  ASSERT_EQ(occ.clusters[0].size(), 2u);
  EXPECT_EQ(occ.clusters[0][1].tag, 3);
  EXPECT_FLOAT_EQ(occ.clusters[0][1].figure, 0.25f);
  EXPECT_FLOAT_EQ(occ.normalizer[0], 2);
  // Without a patch the figure share holds over the whole region.
  EXPECT_TRUE(occ.clusters[0][1].patch.empty());
  EXPECT_FLOAT_EQ(occ.clusters[0][1].figureAt(-0.9f, 0.9f), 0.25f);
  const Occurrence &patched = occ.clusters[1][0];
  // The patch is one hex digit per cell, 256 cells as 16 rows of 16: cells 0 to 127 are '0', 128
  // to 254 are 'f' (15) and the last is '8'.
  ASSERT_EQ(patched.patch.size(), 256u);
  EXPECT_EQ(patched.patch[127], 0);
  EXPECT_EQ(patched.patch[128], 15);
  EXPECT_EQ(patched.patch[255], 8);
  // figureAt divides a cell by 15: y = -0.9 falls in the upper, all-zero rows and gives 0, y = 0.9
  // in the lower rows of 15 and gives 1.
  EXPECT_FLOAT_EQ(patched.figureAt(0.0f, -0.9f), 0.0f);
  EXPECT_FLOAT_EQ(patched.figureAt(0.0f, 0.9f), 1.0f);
  EXPECT_FLOAT_EQ(patched.figureAt(0.0f, 0.0f), 0.5f);  // between rows 7 and 8
  // The corner (1, 1) reaches the last cell, whose 8 gives 8/15.
  EXPECT_FLOAT_EQ(patched.figureAt(1.0f, 1.0f), 8.0f / 15.0f);
}

// One refused variant of the three files; message only has to occur somewhere in the error, so a
// case pins the file name and line only where it spells them out.
struct BadFile {
  const char *what;
  std::string det, codebook, occurrences;
  const char *message;  // part of the error
};

TEST(DetectorFiles, RefusesBadFilesNamingFileAndLine) {
  // Each case changes one file. Counts that are negative, zero or too large are refused with the
  // file and line named; "announced beyond the file" asks for 900 × 128 = 115200 values while the
  // file holds a single centre line, and is refused at the header, before any value is read.
  // Similarity must lie strictly between 0 and 1, and the codebook's dimension must match the
  // cue's feature in both directions.
  const BadFile cases[] = {
      {"missing key", replaced(kDetector, "threshold=3.5\n", ""), kCodebook, kOccurrences,
       "car.det: missing key 'threshold'"},
      {"NaN", replaced(kDetector, "threshold=3.5", "threshold=nan"), kCodebook, kOccurrences,
       "car.det, line 12: bad value 'nan' of 'threshold'"},
      {"not a number", replaced(kDetector, "scale_min=0.5", "scale_min=0.5x"), kCodebook,
       kOccurrences, "car.det, line 8: bad value '0.5x'"},
      {"zero real height",
       replaced(kDetector, "cue_combination=0\n", "cue_combination=0\nobject_real_height=0\n"),
       kCodebook, kOccurrences, "'object_real_height' (outside 1e-45 .. 1e+06)"},
      {"step zero", replaced(kDetector, "scale_step=0.1", "scale_step=0"), kCodebook,
       kOccurrences, "'scale_step' (outside 0.001 .. 100)"},
      {"min above max", replaced(kDetector, "scale_min=0.5", "scale_min=3"), kCodebook,
       kOccurrences, "'scale_max' (below the minimum scale)"},
      {"cue min above max", replaced(kDetector, "cue0.min_scale=1.5", "cue0.min_scale=31"),
       kCodebook, kOccurrences, "'cue0.max_scale' (below the minimum scale)"},
      {"support places beyond the grid",
       replaced(kDetector, "cue_combination=0\n", "cue_combination=0\nsupport_parts=17\n"),
       kCodebook, kOccurrences, "'support_parts' (a whole number from 0 to 16 expected)"},
      {"fitted scale not a flag",
       replaced(kDetector, "cue_combination=0\n", "cue_combination=0\nfitted_scale=2\n"),
       kCodebook, kOccurrences, "'fitted_scale' (a whole number from 0 to 1 expected)"},
      {"negative cue count", replaced(kDetector, "cues=1", "cues=-1"), kCodebook, kOccurrences,
       "bad value '-1' of 'cues'"},
      {"huge cue count", replaced(kDetector, "cues=1", "cues=99999999999"), kCodebook,
       kOccurrences, "bad value '99999999999' of 'cues'"},
      {"unknown extractor", replaced(kDetector, "=HesLap", "=Blob"), kCodebook, kOccurrences,
       "'cue0.extractor' (unknown type)"},
      {"similarity 1", replaced(kDetector, "similarity=0.7", "similarity=1"), kCodebook,
       kOccurrences, "'cue0.similarity' (must lie below 1)"},
      {"similarity 0", replaced(kDetector, "similarity=0.7", "similarity=0"), kCodebook,
       kOccurrences, "car.det, line 26: bad value '0' of 'cue0.similarity' (must lie above 0)"},
      {"negative similarity", replaced(kDetector, "similarity=0.7", "similarity=-0.5"), kCodebook,
       kOccurrences, "bad value '-0.5' of 'cue0.similarity' (outside 0 .. 1)"},
      {"wrong type word", replaced(kDetector, "detector", "codebook"), kCodebook, kOccurrences,
       "car.det, line 1: not a detector file"},
      {"negative K", kDetector, "codebook\n-2 128\n", kOccurrences,
       "car.codebook, line 2: bad number of clusters '-2'"},
      {"huge K", kDetector, "codebook\n99999999 128\n", kOccurrences,
       "car.codebook, line 2: bad number of clusters"},
      {"no clusters", kDetector, "codebook\n0 128\n", kOccurrences,
       "car.codebook, line 2: a codebook without clusters"},
      {"short codebook", kDetector, "codebook\n2 128\n" + centre("1", 1) + [] {
         std::string line = "0";
         for (int i = 1; i < 127; i++) line += " 0.5";
         return line + "\n";
       }(), kOccurrences, "car.codebook, line 4: file ends before centre value"},
      {"announced beyond the file", kDetector, "codebook\n900 128\n" + centre("1", 1), kOccurrences,
       "car.codebook, line 2: the header announces 115200 values, the file holds at most"},
      {"codebook NaN", kDetector, "codebook\n2 128\n" + centre("1", 1) + centre("0 nan", 2),
       kOccurrences, "car.codebook, line 4: bad centre value 'nan'"},
      {"extra values", kDetector, kCodebook + "7\n", kOccurrences,
       "car.codebook, line 5: more values than the header announces"},
      // The cue's feature type fixes the codebook's dimension.
      {"dimension not the feature's", kDetector, "codebook\n2 3\n1 0 0\n0 0.5 0.25\n",
       kOccurrences,
       "car.codebook, line 2: dimension 3, but the feature SIFT of cue 0"},
      {"feature of another dimension", replaced(kDetector, "=SIFT", "=SURF64"), kCodebook,
       kOccurrences, "car.codebook, line 2: dimension 128, but the feature SURF64 of cue 0"},
      // Read strictly: every line a known key of an existing cue.
      {"unknown key", replaced(kDetector, "cues=1\n", "cues=1\nscale_mx=1e6\n"), kCodebook,
       kOccurrences, "car.det, line 21: unknown key 'scale_mx'"},
      {"key of a missing cue", std::string(kDetector) + "cue1.extractor=HesLap\n", kCodebook,
       kOccurrences, "car.det, line 30: key 'cue1.extractor' of a cue that does not exist (cues=1)"},
      {"line without =", replaced(kDetector, "pose=side\n", "pose=side\nflipped\n"), kCodebook,
       kOccurrences, "car.det, line 4: 'flipped' is not a key=value line"},
      {"no cue", replaced(kDetector, "cues=1", "cues=0"), kCodebook, kOccurrences,
       "car.det, line 20: bad value '0' of 'cues'"},
      // Values beyond the ranges in which recognition is sound.
      {"tiny region factor", replaced(kDetector, "region_factor=3", "region_factor=1e-40"),
       kCodebook, kOccurrences, "line 25: bad value '1e-40' of 'cue0.region_factor' (outside 0.1 .. 100)"},
      {"zero ssd normaliser", replaced(kDetector, "ssd_normalizer=0.002", "ssd_normalizer=0"),
       kCodebook, kOccurrences, "bad value '0' of 'cue0.ssd_normalizer' (outside 1e-45 .. 3.4028235e+38)"},
      {"ssd normaliser beyond a float", replaced(kDetector, "ssd_normalizer=0.002", "ssd_normalizer=1e39"),
       kCodebook, kOccurrences, "bad value '1e39' of 'cue0.ssd_normalizer'"},
      {"tiny exponent factor", replaced(kDetector, "exponent_factor=1.5", "exponent_factor=1e-30"),
       kCodebook, kOccurrences, "of 'exponent_factor' (outside"},
      {"tiny divisor", replaced(kDetector, "minsav_divisor=2", "minsav_divisor=1e-45"), kCodebook,
       kOccurrences, "of 'minsav_divisor' (outside"},
      {"tiny scale", replaced(kDetector, "scale_min=0.5", "scale_min=1e-38"), kCodebook,
       kOccurrences, "of 'scale_min' (outside"},
      {"narrow share above 1", replaced(kDetector, "cues=1\n", "narrow_share=2\ncues=1\n"),
       kCodebook, kOccurrences, "bad value '2' of 'narrow_share' (outside 0 .. 1)"},
      {"fractional narrow features",
       replaced(kDetector, "cues=1\n", "narrow_features=1.5\ncues=1\n"), kCodebook,
       kOccurrences, "bad value '1.5' of 'narrow_features'"},
      {"clusters not the codebook's", kDetector, kCodebook, replaced(kOccurrences, "occurrences\n2", "occurrences\n3"),
       "car.occurrences, line 2: 3 clusters, but the codebook"},
      {"tiny ratio", kDetector, kCodebook, replaced(kOccurrences, "2 0 -1", "1e-30 0 -1"),
       "car.occurrences, line 7: scale ratio 1e-30 outside"},
      {"negative weight", kDetector, kCodebook, replaced(kOccurrences, "0.5 0.5 0 3 1", "0.5 0.5 0 3 -1"),
       "car.occurrences, line 5: weight must not be negative"},
      {"occurrences beyond the bound", kDetector, kCodebook,
       replaced(kOccurrences, "cluster 1 1 1", "cluster 1 100000 1"),
       "car.occurrences, line 6: more than 100000 occurrences"},
      {"occurrence NaN", kDetector, kCodebook, replaced(kOccurrences, "2 0 -1", "nan 0 -1"),
       "car.occurrences, line 7: bad scale ratio 'nan'"},
      {"occurrence count", kDetector, kCodebook, replaced(kOccurrences, "cluster 1 1 1", "cluster 1 2 1"),
       "car.occurrences, line 7: file ends before scale ratio"},
      {"short patch", kDetector, kCodebook, replaced(kOccurrences, "f8\n", "f\n"),
       "car.occurrences, line 7: patch of 255 cells, not 256"},
      {"bad patch cell", kDetector, kCodebook, replaced(kOccurrences, "f8\n", "fg\n"),
       "car.occurrences, line 7: bad patch cell 'g'"},
      {"zero normaliser", kDetector, kCodebook, replaced(kOccurrences, "cluster 1 1 1", "cluster 1 1 0"),
       "normaliser must be positive"},
      {"sizes disagree", kDetector, "codebook\n1 128\n" + centre("1", 1), kOccurrences,
       "2 clusters, but the codebook"},
      {"missing codebook", replaced(kDetector, "=car.codebook", "=gone.codebook"), kCodebook,
       kOccurrences, "Couldn't open file"},
  };
  // Each case gets a fresh scratch directory, so no case sees another's files.
  for (const BadFile &c : cases) {
    const std::string dir = scratchDir();
    DetectorModel m;
    std::string error;
    // A sound detector first: a refused file must leave it as it was.
    ASSERT_TRUE(m.load(writeDetector(dir), error)) << error;
    // The bad files go into a subdirectory so the sound ones in dir stay as they are, and the bad
    // car.det has its own car.codebook and car.occurrences beside it.
    std::filesystem::create_directories(dir + "/bad");
    const std::string bad = writeDetector(dir + "/bad", c.det, c.codebook, c.occurrences);
    // The same model loads the bad file; the three checks after it require that a refused load
    // changes neither settings, codebooks nor occurrences.
    EXPECT_FALSE(m.load(bad, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(m.settings.det.category, "car") << c.what;
    EXPECT_EQ(m.codebooks.size(), 1u) << c.what;
    EXPECT_EQ(m.cueVSMs[0].m_occurrences.numClusters(), 2) << c.what;
  }
}

// Values that make-detector wrote in earlier releases but takes no longer
// (-R from 0 to 1, and before the ranges any positive -q and -realheight)
// load as they were; those that change a search's cost or reach say so.
TEST(DetectorFiles, ValuesEarlierReleasesWroteLoad) {
  // cueValue points at the CueValues member to compare; nullptr compares det.realHeight instead.
  // In warning, "DIR" is replaced by the scratch directory before searching the captured report.
  struct Earlier {
    std::string from, to;
    float CueValues::*cueValue;
    float value;
    std::string warning;  // empty: none
  };
  // Values that earlier files hold: a similarity above 0 but below 0.5, even 1e-38, loads with a
  // warning, and 0.5 without one, while 0 and below are refused in the table above; a tiny real
  // height loads silently.
  const Earlier cases[] = {
      {"similarity=0.7", "similarity=0.3", &CueValues::simThreshold, 0.3f,
       "WARNING: DIR/car.det, line 26: the similarity 0.3 of cue 0 lies below 0.5 (the lowest "
       "make-detector -R takes): its clusters match most features, which makes searches slow\n"},
      {"similarity=0.7", "similarity=1e-38", &CueValues::simThreshold, 1e-38f,
       "WARNING: DIR/car.det, line 26: the similarity 1e-38 of cue 0 lies below 0.5"},
      {"similarity=0.7", "similarity=0.5", &CueValues::simThreshold, 0.5f, ""},
      {"ssd_normalizer=0.002", "ssd_normalizer=3e38", &CueValues::ssdNormalizer, 3e38f,
       "WARNING: DIR/car.det, line 27: the SSD normaliser 3e+38 of cue 0 lies outside 1e-06 .. "
       "1e+06 (what make-detector -q takes): every feature matches every cluster, which makes "
       "searches slow\n"},
      {"ssd_normalizer=0.002", "ssd_normalizer=1e-09", &CueValues::ssdNormalizer, 1e-9f,
       "DIR/car.det, line 27: the SSD normaliser 1e-09 of cue 0 lies outside 1e-06 .. 1e+06 (what make-detector -q "
       "takes): hardly any feature matches a cluster\n"},
      {"cue_combination=0\n", "cue_combination=0\nobject_real_height=1e-07\n", nullptr, 1e-7f, ""},
  };
  for (const Earlier &c : cases) {
    SCOPED_TRACE(c.to);
    const std::string dir = scratchDir();
    DetectorModel m;
    std::string error;
    bool loaded = false;
    std::string said;
    {
      ReportCapture capture(true);
      loaded = m.load(writeDetector(dir, replaced(kDetector, c.from, c.to)), error);
      said = capture.text();
    }
    ASSERT_TRUE(loaded) << error;
    const float got = c.cueValue ? m.settings.cues[0].*c.cueValue : m.settings.det.realHeight;
    // Exact comparison: an accepted old value must come back unchanged, not clamped into the
    // present range.
    EXPECT_EQ(got, c.value);
    // An empty expected warning means load must report nothing at all.
    if (c.warning.empty())
      EXPECT_EQ(said, "");
    else
      EXPECT_NE(said.find(replaced(c.warning, "DIR", dir)), std::string::npos) << said;
    // Saved again (the window's Save), the value stays.
    ASSERT_TRUE(m.save(dir + "/again.det", error)) << error;
    DetectorModel again;
    ASSERT_TRUE(again.load(dir + "/again.det", error)) << error;
    EXPECT_EQ(c.cueValue ? again.settings.cues[0].*c.cueValue : again.settings.det.realHeight,
              c.value);
  }
}

// Checks that every optional value written survives a save and load exactly, and that unknown ones
// leave no key in the file.
TEST(DetectorFiles, SaveLoadRoundTrip) {
  const std::string dir = scratchDir();
  DetectorModel a, b;
  std::string error;
  ASSERT_TRUE(a.load(writeDetector(dir), error)) << error;
  a.settings.reco.threshold = 1.0f / 3.0f;  // needs all float digits
  a.settings.det.realHeight = 1.75f;
  // The own vote score and the support checks' values are optional: files
  // without them read as unknown (0), and unknown ones are not written.
  EXPECT_EQ(a.settings.reco.ownScore, 0.0f);
  EXPECT_EQ(a.settings.reco.sparseShare, 0.0f);
  EXPECT_EQ(a.settings.reco.narrowShare, 0.0f);
  EXPECT_EQ(a.settings.reco.narrowFeatures, 0);
  EXPECT_EQ(a.settings.reco.leastFeatures, 0);
  EXPECT_EQ(a.settings.reco.supportParts, 0);
  EXPECT_EQ(a.settings.reco.ownMDL, 0.0f);
  EXPECT_EQ(a.settings.reco.savingsPerVoteShare, 0.0f);
  EXPECT_EQ(a.settings.reco.nestedSmaller, 0);
  EXPECT_FALSE(a.settings.reco.fittedScale);
  EXPECT_FALSE(a.settings.reco.selectedSavingsPerVote);
  EXPECT_EQ(a.settings.reco.savingsPerVoteBelow, 0.0f);
  EXPECT_EQ(a.settings.reco.layoutShare, 0.0f);
  EXPECT_EQ(a.settings.reco.layoutCover, 0.0f);
  // These are set, yet the save that follows writes none of them: the loop below finds no own_mdl,
  // savings_vote_selected or savings_vote_below key while the values they go with are still 0;
  // once those are set further down, all of them come back.
  a.settings.reco.ownMDL = 100000.0f;
  a.settings.reco.selectedSavingsPerVote = true;
  a.settings.reco.savingsPerVoteBelow = 0.06f;  // written only with the share  // written only with the check it serves
  ASSERT_TRUE(a.save(dir + "/unknown.det", error)) << error;
  // Each key is searched as a substring of the whole saved file, so any line naming it fails the
  // test.
  for (const char *key : {"own_score", "sparse_share", "narrow_share", "narrow_features",
                          "least_features", "support_parts", "own_mdl", "savings_vote_share",
                          "nested_smaller", "fitted_scale", "savings_vote_selected",
                          "savings_vote_below", "layout_share", "layout_cover"})
    EXPECT_EQ(readFile(dir + "/unknown.det").find(key), std::string::npos) << key;
  a.settings.reco.ownScore = 152.55919f;
  a.settings.reco.sparseShare = 0.04f;
  a.settings.reco.narrowShare = 0.0075f;
  a.settings.reco.narrowFeatures = 1;
  a.settings.reco.leastFeatures = 3;
  a.settings.reco.supportParts = 2;
  a.settings.reco.savingsPerVoteShare = 0.4f;
  a.settings.reco.nestedSmaller = 1;
  a.settings.reco.fittedScale = true;
  a.settings.reco.selectedSavingsPerVote = true;
  a.settings.reco.layoutShare = 0.35f;
  a.settings.reco.layoutCover = 0.2f;
  ASSERT_TRUE(a.save(dir + "/again.det", error)) << error;
  ASSERT_TRUE(b.load(dir + "/again.det", error)) << error;
  EXPECT_EQ(b.settings.reco.threshold, 1.0f / 3.0f);
  EXPECT_EQ(b.settings.det.realHeight, 1.75f);
  EXPECT_EQ(b.settings.reco.ownScore, 152.55919f);
  EXPECT_EQ(b.settings.reco.sparseShare, 0.04f);
  EXPECT_EQ(b.settings.reco.narrowShare, 0.0075f);
  EXPECT_EQ(b.settings.reco.narrowFeatures, 1);
  EXPECT_EQ(b.settings.reco.leastFeatures, 3);
  EXPECT_EQ(b.settings.reco.supportParts, 2);
  EXPECT_EQ(b.settings.reco.ownMDL, 100000.0f);
  EXPECT_EQ(b.settings.reco.savingsPerVoteShare, 0.4f);
  EXPECT_EQ(b.settings.reco.nestedSmaller, 1);
  EXPECT_TRUE(b.settings.reco.fittedScale);
  EXPECT_TRUE(b.settings.reco.selectedSavingsPerVote);
  EXPECT_EQ(b.settings.reco.savingsPerVoteBelow, 0.06f);
  EXPECT_EQ(b.settings.reco.layoutShare, 0.35f);
  EXPECT_EQ(b.settings.reco.layoutCover, 0.2f);
  // A height that could not be read back is not written.
  a.settings.det.realHeight = 0.0f;
  EXPECT_FALSE(a.save(dir + "/zero.det", error));
  EXPECT_NE(error.find("would not read back"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/zero.det"));
  EXPECT_EQ(b.settings.det.pose, "side");
  EXPECT_EQ(b.settings.cues[0].codebookFile, "car.codebook");
  // The codebook and occurrences b loaded from a's files equal a's cluster by cluster, normaliser
  // included.
  EXPECT_EQ(b.codebooks[0]->centres, a.codebooks[0]->centres);
  const OccurrenceTable &oa = a.cueVSMs[0].m_occurrences, &ob = b.cueVSMs[0].m_occurrences;
  ASSERT_EQ(ob.numClusters(), oa.numClusters());
  for (int k = 0; k < oa.numClusters(); k++) {
    ASSERT_EQ(ob.clusters[k].size(), oa.clusters[k].size());
    for (size_t i = 0; i < oa.clusters[k].size(); i++) {
      EXPECT_EQ(ob.clusters[k][i].dx, oa.clusters[k][i].dx);
      EXPECT_EQ(ob.clusters[k][i].figure, oa.clusters[k][i].figure);
      EXPECT_EQ(ob.clusters[k][i].patch, oa.clusters[k][i].patch);
    }
    EXPECT_EQ(ob.normalizer[k], oa.normalizer[k]);
  }
}

// A save writes temporaries, hands them to the check and replaces the
// files only when the check passes: a refused check leaves the earlier
// files and nothing else.
TEST(DetectorFiles, AFailedCheckLeavesTheEarlierFiles) {
  const std::string dir = scratchDir();
  DetectorModel a;
  std::string error;
  ASSERT_TRUE(a.load(writeDetector(dir), error)) << error;
  // A snapshot of the directory, name to contents, so any new, removed or changed file makes two
  // snapshots differ.
  auto files = [&dir]() {
    std::map<std::string, std::string> all;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      all[e.path().filename().string()] = readFile(e.path().string());
    return all;
  };
  const auto before = files();
  a.settings.reco.threshold = 7.25f;
  bool checked = false;
  // The check gets a map of temporaries, one entry each for the .det, codebook and occurrence
  // files, and a string to fill with the reason for a refusal.
  const bool saved = a.save(dir + "/car.det", error,
                            [&](const std::map<std::string, std::string> &temporaries,
                                std::string &why) {
                              // The check reads the new files under their temporary names.
                              DetectorModel check;
                              // loadFiles with the temporaries map reads the new contents, where a
                              // plain load of car.det would still read the earlier file.
                              EXPECT_TRUE(check.loadFiles(dir + "/car.det", why, nullptr, &temporaries))
                                  << why;
                              EXPECT_EQ(check.settings.reco.threshold, 7.25f);
                              EXPECT_EQ(temporaries.size(), 3u);
                              checked = true;
                              why = "refused";
                              // Returning false makes save fail with why as its error.
                              return false;
                            });
  EXPECT_FALSE(saved);
  EXPECT_TRUE(checked);
  EXPECT_EQ(error, "refused");
  // Equal snapshots: the earlier files are untouched and no temporary remains.
  EXPECT_EQ(files(), before);
  // Passed, the check lets the files be replaced.
  ASSERT_TRUE(a.save(dir + "/car.det", error,
                     [](const std::map<std::string, std::string> &, std::string &) { return true; }))
      << error;
  DetectorModel b;
  ASSERT_TRUE(b.load(dir + "/car.det", error)) << error;
  EXPECT_EQ(b.settings.reco.threshold, 7.25f);
  // After a passed check the temporaries have replaced the files, so the count of files is what it
  // was.
  EXPECT_EQ(files().size(), before.size());
}

// Values are written as the shortest text that reads back to the same
// float, so the largest values a range allows come back as they were.
TEST(DetectorFiles, WrittenValuesReadBackExactly) {
  const std::string dir = scratchDir();
  DetectorModel a, b;
  std::string error;
  ASSERT_TRUE(a.load(writeDetector(dir), error)) << error;
  // The largest values the two ranges allow; they must come back without rounding to a different
  // float.
  a.settings.cues[0].ssdNormalizer = kSsdNormalizerRange.hi;
  a.settings.reco.minSavings = kScoreRange.hi;
  a.settings.reco.maxVoteWeight = 1.0f / 7.0f;
  ASSERT_TRUE(a.save(dir + "/again.det", error)) << error;
  ASSERT_TRUE(b.load(dir + "/again.det", error)) << error;
  EXPECT_EQ(b.settings.cues[0].ssdNormalizer, kSsdNormalizerRange.hi);
  EXPECT_EQ(b.settings.reco.minSavings, kScoreRange.hi);
  EXPECT_EQ(b.settings.reco.maxVoteWeight, 1.0f / 7.0f);
  // The shortest text for 3e38f is "3e+38" and not its full decimal digits.
  EXPECT_EQ(floatText(3e38f), "3e+38");
  float back = 0;
  // The largest finite float, 3.4028235e38, reads back; 3.5e38 lies beyond it and is refused.
  ASSERT_TRUE(parseFiniteFloat(floatText(3.4028235e38f), back));
  EXPECT_EQ(back, 3.4028235e38f);
  EXPECT_FALSE(parseFiniteFloat("3.5e38", back));
  // Beyond the sound range a value is not written at all.
  a.settings.cues[0].regionFactor = 1e-40f;
  EXPECT_FALSE(a.save(dir + "/tiny.det", error));
  EXPECT_NE(error.find("cue0.region_factor"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/tiny.det"));
}

TEST(DetectorFiles, SharedCodebooksComeFromTheCache) {
  const std::string dir = scratchDir();
  const std::string file = writeDetector(dir);
  CodebookCache cache;
  DetectorModel a, b;
  std::string error;
  // Both loads pass the same cache, so the second takes the codebook the first read.
  ASSERT_TRUE(a.load(file, error, &cache)) << error;
  ASSERT_TRUE(b.load(file, error, &cache)) << error;
  EXPECT_EQ(&*a.codebooks[0], &*b.codebooks[0]);
  // One count each for a, b and the cache's own entry.
  EXPECT_EQ(a.codebooks[0].refCount(), 3);  // two detectors and the cache
}

TEST(SharedContainerTest, CountsSharesAndFreesWithTheLast) {
  SharedContainer<std::vector<int>> a(std::vector<int>{1, 2});
  {
    // b copies a, c starts empty and then takes b, so three handles share the vector.
    SharedContainer<std::vector<int>> b = a, c;
    c = b;
    EXPECT_EQ(a.refCount(), 3);
    // Self-assignment must leave the count at 3.
    c = c;
    EXPECT_EQ(a.refCount(), 3);
  }
  // b and c have gone with their scope, leaving a's count at 1.
  EXPECT_EQ(a.refCount(), 1);
  // detach drops a's share, and a becomes null.
  a.detach();
  EXPECT_TRUE(a.isNull());
}

const char *kCalibration =
    "calibration\nK 100 0 50 0 100 40 0 0 1\nR 1 0 0 0 1 0 0 0 1\no 0 0 -10\n"
    "n 0 -2 0\nd -2\n";

TEST(CalibrationFiles, ProjectsAndFindsTheGround) {
  const std::string dir = scratchDir();
  CalibrationData c;
  std::string error;
  ASSERT_TRUE(c.load(writeFile(dir, "camera.00001", kCalibration), error)) << error;
  double x = 0, y = 0;
  // With R the identity the point (1, 1, 0) sits at depth 10 before the camera, giving 100·1/10 +
  // 50 = 60 and 100·1/10 + 40 = 50, both multiplied by the scale 2.
  ASSERT_TRUE(c.world2Img({{1, 1, 0}}, 2.0, x, y));
  EXPECT_DOUBLE_EQ(x, 2 * (100 * 1 / 10.0 + 50));
  EXPECT_DOUBLE_EQ(y, 2 * (100 * 1 / 10.0 + 40));
  // (0, 0, -20) lies 10 behind the camera centre, so no image point exists.
  EXPECT_FALSE(c.world2Img({{0, 0, -20}}, 1.0, x, y));  // behind the camera
  // The normal is scaled to unit length: the ground is y = 1.
  EXPECT_DOUBLE_EQ(c.distFromGround({{0, -3, 5}}), 4.0);
  Vec3 g;
  // Row 140 lies 100 below the principal row 40, so the ray falls one unit per unit of depth and
  // meets y = 1 at depth 1, i.e. z = -10 + 1 = -9.
  ASSERT_TRUE(c.posOnGroundPlane(50, 140, 1.0, g));  // one unit below the axis
  EXPECT_NEAR(g[1], 1.0, 1e-9);
  EXPECT_NEAR(g[2], -9.0, 1e-9);
  // Row 0 lies above the principal row, so the ray rises and never meets the ground in front of
  // the camera.
  EXPECT_FALSE(c.posOnGroundPlane(50, 0, 1.0, g));  // looks up into the sky
}

TEST(CalibrationFiles, RefusesBadFiles) {
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {replaced(kCalibration, "d -2\n", ""), "file ends before d"},
      {replaced(kCalibration, "o 0 0 -10", "o 0 nan -10"), "line 4: bad o 'nan'"},
      {replaced(kCalibration, "K 100", "K 0"), "camera matrix K is singular"},
      {replaced(kCalibration, "n 0 -2 0", "n 0 0 0"), "ground normal is zero"},
      {std::string(kCalibration) + "7\n", "line 7: text after the calibration"},
  };
  for (const auto &c : cases) {
    const std::string dir = scratchDir();
    CalibrationData cal;
    // A marker value: a refused load must leave d at 42.
    cal.d = 42;
    std::string error;
    EXPECT_FALSE(cal.load(writeFile(dir, "camera.default", c.text), error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("camera.default"), std::string::npos) << error;
    EXPECT_EQ(cal.d, 42);
  }
}

TEST(AnnotationLists, ReadPrintAndSave) {
  const std::string dir = scratchDir();
  // Each entry is a quoted name, optionally followed by ':' and rectangles "(x1, y1, x2, y2)" with
  // ":score" or ":score/tag"; ';' ends an entry and '.' ends the list, so "2/3" gives the second
  // rectangle a tag of 3.
  const std::string text =
      "\"img/a.png\": (1, 2, 30, 40):0.5, (5, 6, 7, 8):2/3;\n\"b.png\";\n\"c.png\": (0, 0, 1, 1):-1.\n";
  std::string error;
  ImgDescrList list;
  ASSERT_TRUE(list.load(writeFile(dir, "in.idl", text), error)) << error;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].m_sName, "img/a.png");
  ASSERT_EQ(list[0].m_vRects.size(), 2u);
  EXPECT_EQ(list[0].m_vRects[0].x2, 30);
  EXPECT_DOUBLE_EQ(list[0].m_vRects[0].score, 0.5);
  EXPECT_EQ(list[0].m_vRects[1].tag, 3);
  EXPECT_TRUE(list[1].m_vRects.empty());
  // text() must reproduce the input byte for byte, score and tag forms included.
  EXPECT_EQ(list.text(), text);
  // findOrCreate returns the existing "b.png" entry; only "new.png" adds one, taking the size from
  // 3 to 4.
  list.findOrCreate("b.png").m_vRects.push_back(Rect{1, 1, 2, 2, 1.25, 0});
  list.findOrCreate("new.png");
  ASSERT_EQ(list.size(), 4u);
  ASSERT_TRUE(list.save(dir + "/out.idl"));
  // The constructor loads the saved file, which must print as the list it was saved from.
  ImgDescrList again(dir + "/out.idl");
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again.text(), list.text());
  EXPECT_DOUBLE_EQ(again[1].m_vRects[0].score, 1.25);
}

TEST(AnnotationLists, RefusesMalformedLists) {
  const struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"\"a.png\": (1, 2, 3):1.\n", "line 1: expected ','"},
      {"\"a.png\";\n\"b.png\": (1, 2, x, 4).\n", "line 2: bad x2 'x'"},
      {"\"a.png\": (1, 2, 3, 4):nan.\n", "bad score 'nan'"},
      {"\"a.png\": (1, 2, 3, 4);\n", "does not end in '.'"},
      {"\"a.png: (1, 2, 3, 4).\n", "without closing"},
      {"\"a.png\". \"b.png\".\n", "text after the final '.'"},
  };
  for (const auto &c : cases) {
    const std::string dir = scratchDir();
    ImgDescrList list;
    // A marker entry: a refused list must leave the one entry in place.
    list.findOrCreate("kept.png");
    std::string error;
    EXPECT_FALSE(list.load(writeFile(dir, "bad.idl", c.text), error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(list.size(), 1u);
  }
}

}  // namespace
