// End-to-end runs of the featcraft binary: output names, refusals, the usage
// text, the timer line and the points-file path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "featcraftRun.h"
#include "tests/support/scratch.h"

namespace {

// Three regions with no orientation yet, in format 2 (descriptor length 0).
void writeFormat2Points(const std::string &path) {
  // The first line, 0, is the descriptor length and the second, 3, the record count. In each
  // record, field 3 holds the scale (8, 12, 6, checked again later), field 4 holds 1000 for a
  // region with no orientation yet, and field 5 is 2. The second record differs in field 7 (-1)
  // and in its last four values.
  std::ofstream out(path);
  out << "0\n3\n"
      << "60 50 1000 8 1000 2 0 1 1 0 0 1 \n"
      << "130 100 800 12 1000 2 0 -1 1.2 0.1 0.1 0.85 \n"
      << "200 120 600 6 1000 2 0 1 1 0 0 1 \n";
}

// The same centres as ellipses (format 1): a = c = 1 / s^2 for scale s.
void writeFormat1Points(const std::string &path) {
  // Here 0.015625 = 1/8^2 and 0.0277778 ≈ 1/6^2, so the tool should recover scales 8 and 6, the
  // same as the first and third regions of the format 2 file.
  std::ofstream out(path);
  out << "0\n2\n"
      << "60 50 0.015625 0 0.015625\n"
      << "200 120 0.0277778 0 0.0277778\n";
}

// Substring test used to look for expected lines in the tool's combined output.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The automatic name is the image name, then the detector and descriptor extensions. The second
// argument of readFeatureFile is the number of header fields per record: 5 for the ellipse format.
// SIFT gives length 128.
TEST(FeatcraftNames, DetectorAndDescriptorNameTheOutputAfterTheImage) {
  std::string dir = scratchDirWithPhoto();
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "\ncomputing descriptors in image a.png\n"));
  EXPECT_TRUE(contains(run.output, "detector: hesaff \n"));
  EXPECT_TRUE(contains(run.output, "descriptor: sift \n"));
  EXPECT_TRUE(contains(run.output, "saving "));
  EXPECT_TRUE(contains(run.output, " feaures in output file: a.png.hesaff.sift\n"));
  FeatureFile f = readFeatureFile(dir + "/a.png.hesaff.sift", 5);
  ASSERT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.length, 128);
  EXPECT_GT(f.count, 10);
  // The count printed by the tool must match the count in the file's head.
  EXPECT_TRUE(contains(run.output, "saving " + std::to_string(f.count) + " feaures"));
  // Only the output file is added; no drawing or temporary file is left behind.
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"a.png", "a.png.hesaff.sift"}));
}

// With -o2 the file takes only the given name, and readFeatureFile reads it with 12 header fields
// per record.
TEST(FeatcraftNames, OutputTwoWritesFullRecordsUnderTheGivenName) {
  std::string dir = scratchDirWithPhoto();
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-o2", "out"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"a.png", "out"}));
  FeatureFile full = readFeatureFile(dir + "/out", 12);
  ASSERT_TRUE(full.ok) << full.problem;
  EXPECT_EQ(full.length, 128);
  // The same regions in format 1 under the automatic name.
  ASSERT_EQ(runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift"}).status, 0);
  FeatureFile ellipses = readFeatureFile(dir + "/a.png.hesaff.sift", 5);
  ASSERT_TRUE(ellipses.ok) << ellipses.problem;
  ASSERT_EQ(ellipses.count, full.count);
  for (long i = 0; i < full.count; i++) {
    EXPECT_EQ(full.records[i][0], ellipses.records[i][0]);  // x
    EXPECT_EQ(full.records[i][1], ellipses.records[i][1]);  // y
    // Field 5 of a full record is 2 for every region of the Hessian detector.
    EXPECT_EQ(full.records[i][5], 2);                       // Hessian points
  }
}

TEST(FeatcraftNames, OutputOneWritesEllipsesUnderTheGivenName) {
  std::string dir = scratchDirWithPhoto();
  // -o1 is accepted before -i, so options may come in any order. Spin images have length 50.
  ToolRun run = runFeatcraft(dir, {"-o1", "ellipses", "-i", "a.png", "-haraff", "-spin"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"a.png", "ellipses"}));
  FeatureFile f = readFeatureFile(dir + "/ellipses", 5);
  ASSERT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.length, 50);
}

// With a points file the detector is reported as "non", and the output name has only the
// descriptor extension: a.png.sift.
TEST(FeatcraftNames, PointsFileOutputIsTheImageNameAndTheDescriptor) {
  std::string dir = scratchDirWithPhoto();
  writeFormat2Points(dir + "/a.png.pts");
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-p2", "a.png.pts", "-sift"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "detector: non\n"));
  EXPECT_TRUE(contains(run.output, "loading points from a.png.pts... 3\n"));
  FeatureFile f = readFeatureFile(dir + "/a.png.sift", 5);
  ASSERT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.length, 128);
  // Orientations can give a region more than one record, so only a lower bound is checked.
  EXPECT_GE(f.count, 3);  // at least one record per region
}

TEST(FeatcraftNames, DrawingGoesToTheOutputNamePlusPng) {
  std::string dir = scratchDirWithPhoto();
  // -DR asks for a drawing; the output file and its drawing are both expected.
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-DR", "-c", "128"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "drawing points in: a.png.hesaff.sift.png\n"));
  EXPECT_EQ(filesIn(dir),
            (std::vector<std::string>{"a.png", "a.png.hesaff.sift", "a.png.hesaff.sift.png"}));
  std::ifstream png(dir + "/a.png.hesaff.sift.png", std::ios::binary);
  char magic[4] = {};
  // A PNG file's signature has the letters PNG at bytes 1 to 3, after one leading byte.
  png.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(FeatcraftNames, LaterDescriptorOptionNamesTheOutputAndDescribes) {
  std::string dir = scratchDirWithPhoto();
  // Both descriptor names are reported, but the later one (-sift) names the file and is the one
  // computed.
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-mom", "-sift"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "descriptor: mom sift \n"));
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"a.png", "a.png.hesaff.sift"}));
  FeatureFile f = readFeatureFile(dir + "/a.png.hesaff.sift", 5);
  ASSERT_TRUE(f.ok) << f.problem;
  // The record length tells which descriptor ran.
  EXPECT_EQ(f.length, 128);  // SIFT, not the 20 moments
}

TEST(FeatcraftNames, TwoDetectorOptionsAppendBothAndTheLaterRuns) {
  std::string dir = scratchDirWithPhoto();
  // Both detector names go into the output name.
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-haraff", "-hesaff", "-sift"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "detector: haraff hesaff \n"));
  ASSERT_TRUE(fileExists(dir + "/a.png.haraff.hesaff.sift"));
  // The file must be byte for byte the same as a -hesaff-only run, which shows that only the later
  // detector ran.
  ASSERT_EQ(runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-o1", "ref"}).status, 0);
  EXPECT_EQ(readFile(dir + "/a.png.haraff.hesaff.sift"), readFile(dir + "/ref"));
}

TEST(FeatcraftNames, ArgumentsMatchingNoOptionAreIgnored) {
  std::string dir = scratchDirWithPhoto();
  // --verbose and whatever match no option; the run must still succeed and name its output from
  // -hesaff and -cc.
  ToolRun run = runFeatcraft(dir, {"--verbose", "-i", "a.png", "whatever", "-hesaff", "-cc"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fileExists(dir + "/a.png.hesaff.cc"));
}

// Names of up to 511 characters are used whole, also after the extensions
// are appended; a longer one is refused, never cut to another name.
TEST(FeatcraftNames, LongNamesAreRefusedNotCut) {
  std::string dir = scratchDirWithPhoto();
  std::string folders;
  // Four folders of 100 letters plus a slash each: 404 characters.
  for (int k = 0; k < 4; k++) folders += std::string(100, (char)('p' + k)) + "/";
  std::filesystem::create_directories(dir + "/" + folders);
  // 499 characters: with ".hesaff.sift" the output name has 511.
  const std::string fits = folders + std::string(91, 'x') + ".png";
  std::filesystem::copy_file(dir + "/a.png", dir + "/" + fits);
  ASSERT_EQ(fits.size(), 499u);
  ToolRun run = runFeatcraft(dir, {"-i", fits, "-hesaff", "-sift"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fileExists(dir + "/" + fits + ".hesaff.sift"));
  // 505 characters: the output name would have 517.
  const std::string longer = folders + std::string(97, 'x') + ".png";
  std::filesystem::copy_file(dir + "/a.png", dir + "/" + longer);
  const std::vector<std::string> before = filesIn(dir + "/" + folders);
  run = runFeatcraft(dir, {"-i", longer, "-hesaff", "-sift"});
  // An exit code of -1 shows up as status 255.
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_TRUE(contains(run.output, "file name longer than 511 characters: ")) << run.output;
  // The folder keeps its listing, so no shortened output name was created.
  EXPECT_EQ(filesIn(dir + "/" + folders), before);
}

// A run that keeps no feature still writes its file, so that no older file
// under the name passes for its result.
TEST(FeatcraftRun, NoFeatureGivesAHeadWithTheCountZero) {
  // Each mode gets a fresh directory, so the two runs do not see each other's files.
  for (const char *mode : {"-o1", "-o2"}) {
    std::string dir = scratchDirWithPhoto();
    // Stale content under the output name, which the run must replace.
    std::ofstream(dir + "/out") << "128\n1\nan older run's record\n";
    ToolRun run =
        runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-thres", "1e9", mode, "out"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "saving 0 feaures in output file: out\n descriptors nb 0\n"))
        << run.output;
    // The whole file is replaced by a head with length 0 and count 0, and the old record is gone.
    EXPECT_EQ(readFile(dir + "/out"), "0\n0\n") << mode;
  }
}

TEST(FeatcraftRun, PrintsTheCpuTimeOfTheWork) {
  std::string dir = scratchDirWithPhoto();
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-heslap", "-gloh"});
  ASSERT_EQ(run.status, 0) << run.output;
  // The time value follows "\ntime ", which is 6 characters long.
  size_t at = run.output.find("\ntime ");
  ASSERT_NE(at, std::string::npos) << run.output;
  double seconds = std::stod(run.output.substr(at + 6));
  EXPECT_GE(seconds, 0.0);
  // The upper bound rejects a raw clock-tick count that has not been divided into seconds.
  EXPECT_LT(seconds, 600.0);  // seconds, not clock ticks
}

// Field 3 must keep the exact scales 8, 12 and 6 from the points file. Field 4, which was 1000 in
// the input, must become 0. -stf gives length 14.
TEST(FeatcraftRun, NoAngleWithPointsFileDescribesEveryRegionOnceAtAngleZero) {
  std::string dir = scratchDirWithPhoto();
  writeFormat2Points(dir + "/pts");
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-p2", "pts", "-noangle", "-stf", "-o2", "o"});
  ASSERT_EQ(run.status, 0) << run.output;
  FeatureFile f = readFeatureFile(dir + "/o", 12);
  ASSERT_TRUE(f.ok) << f.problem;
  ASSERT_EQ(f.count, 3);
  // There is exactly one record per input region, because -noangle stops orientations from adding
  // records.
  EXPECT_EQ(f.length, 14);
  const double xs[] = {60, 130, 200}, scales[] = {8, 12, 6};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(f.records[i][0], xs[i]);
    EXPECT_EQ(f.records[i][3], scales[i]);  // scale as held in the points file
    EXPECT_EQ(f.records[i][4], 0.0);        // angle
  }
}

TEST(FeatcraftRun, NoAngleWithAnAffineDetectorGivesAngleZero) {
  std::string dir = scratchDirWithPhoto();
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-noangle", "-sift", "-o2", "o"});
  ASSERT_EQ(run.status, 0) << run.output;
  FeatureFile f = readFeatureFile(dir + "/o", 12);
  ASSERT_TRUE(f.ok) << f.problem;
  ASSERT_GT(f.count, 0);
  // Every record, not just some, has angle 0.
  for (const auto &r : f.records) EXPECT_EQ(r[4], 0.0);
}

TEST(FeatcraftRun, FormatOnePointsFileIsDescribed) {
  std::string dir = scratchDirWithPhoto();
  writeFormat1Points(dir + "/pts1");
  // This run checks the ellipse input: each scale comes back from a = 1/s^2 within 1e-3, and -cc
  // gives length 81.
  ToolRun run = runFeatcraft(dir, {"-i", "a.png", "-p1", "pts1", "-noangle", "-cc", "-o2", "o"});
  ASSERT_EQ(run.status, 0) << run.output;
  FeatureFile f = readFeatureFile(dir + "/o", 12);
  ASSERT_TRUE(f.ok) << f.problem;
  ASSERT_EQ(f.count, 2);
  EXPECT_EQ(f.length, 81);
  EXPECT_NEAR(f.records[0][3], 8.0, 1e-3);
  EXPECT_NEAR(f.records[1][3], 6.0, 1e-3);
}

TEST(FeatcraftRun, UsageTextWithoutArguments) {
  std::string dir = scratchDirWithPhoto();
  ToolRun run = runFeatcraft(dir, {});
  // With no arguments the tool prints its usage, starting with the Options header, and exits with
  // -1.
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output.rfind("Options:\n     -harlap - harris-laplace detector\n", 0), 0u)
      << run.output;
  EXPECT_TRUE(contains(run.output, "     -sc   - shape context,  similarity=45000 \n"));
  EXPECT_TRUE(contains(run.output, " -stf -i image.png -p1 image.png.points -DR \n"));
  EXPECT_TRUE(contains(run.output, "featcraft-harlap -gloh -i image.png  -DR \n\n"));
  EXPECT_TRUE(contains(run.output,
                       "\ndistance=(descA_1-descB_1)^2+...+(descA_vector_dimension-descB_"
                       "vector_dimension)^2\n"));
}

// Every refusal exits with -1 (status 255), says why and writes nothing.
struct Refusal {
  const char *name;
  std::vector<std::string> args;
  const char *message;
};

// This lets gtest show the case name rather than the raw bytes of the struct.
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class FeatcraftRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FeatcraftRefusal, ExitsWithItsMessageAndWritesNothing) {
  std::string dir = scratchDirWithPhoto();
  // These inputs are there for the cases that need them.
  writeFormat2Points(dir + "/pts");
  {
    std::ofstream tiny(dir + "/tiny.pgm", std::ios::binary);
    // A valid 15 x 15 grey PGM: just one pixel below the detectors' 16 x 16 minimum.
    tiny << "P5\n15 15\n255\n" << std::string(15 * 15, '\x80');
    // A zero-byte file with an image extension.
    std::ofstream empty(dir + "/empty.png");
  }
  // The listing is taken after all inputs exist, so any file the refused run creates would show up
  // in the comparison.
  std::vector<std::string> before = filesIn(dir);
  ToolRun run = runFeatcraft(dir, GetParam().args);
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_TRUE(contains(run.output, GetParam().message)) << run.output;
  EXPECT_EQ(filesIn(dir), before);
}

// The full list of working detector and descriptor pairs, used for -harhes with -spin.
const char kPairsThatWork[] =
    ": -harlap, -heslap, -edgelap and -harhes work with -gloh only; -haraff, -hesaff and input "
    "feature files (-p1, -p2) work with -stf, -sift, -mom, -dinv, -cf, -sc, -spin, -pca and -cc";

// The name generator gives each case its own test name. In the cases, a value option with nothing
// after it (-thres, -i) falls back to the usage text. A non-numeric or NaN value is named in the
// message. A directory given as a points file counts as a file that cannot be opened. An output
// name equal to the input image is refused before anything is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatcraftRefusal,
    ::testing::Values(
        Refusal{"NoImage", {"-hesaff", "-sift"}, "No input image \n"},
        Refusal{"NeitherDetectorNorPoints",
                {"-i", "a.png", "-sift"},
                "neihter detector nor input feature file was selected\n"},
        Refusal{"DetectorAndPoints",
                {"-i", "a.png", "-hesaff", "-p2", "pts", "-sift"},
                "eihter detector or input feature file can be selected\n"},
        Refusal{"NoDescriptor", {"-i", "a.png", "-hesaff"}, "no descriptor is selected.\n"},
        Refusal{"ScaleDetectorWithPatchDescriptor",
                {"-i", "a.png", "-harlap", "-sift"},
                "descriptor -sift cannot be computed for detector -harlap"},
        Refusal{"HarHesWithSpin", {"-i", "a.png", "-harhes", "-spin"}, kPairsThatWork},
        Refusal{"AffineDetectorWithGloh",
                {"-i", "a.png", "-hesaff", "-gloh"},
                "descriptor -gloh cannot be computed for detector -hesaff"},
        Refusal{"PointsFileWithGloh",
                {"-i", "a.png", "-p2", "pts", "-gloh"},
                "descriptor -gloh cannot be computed for an input feature file"},
        Refusal{"ValueOptionLast", {"-i", "a.png", "-hesaff", "-sift", "-thres"}, "Options:\n"},
        Refusal{"ImageOptionLast", {"-hesaff", "-sift", "-i"}, "Options:\n"},
        Refusal{"ThresholdNotANumber",
                {"-i", "a.png", "-hesaff", "-sift", "-thres", "abc"},
                "invalid value abc of option -thres"},
        Refusal{"FilterThresholdNotFinite",
                {"-i", "a.png", "-hesaff", "-sift", "-filter", "nan"},
                "invalid value nan of option -filter"},
        Refusal{"MissingImage",
                {"-i", "missing.png", "-hesaff", "-sift"},
                "error reading image: missing.png\n"},
        Refusal{"EmptyImageFile",
                {"-i", "empty.png", "-hesaff", "-sift"},
                "error reading image: empty.png\n"},
        Refusal{"ImageTooSmallForThePyramid",
                {"-i", "tiny.pgm", "-hesaff", "-sift"},
                "tiny.pgm of 15 x 15 pixels is too small for the detectors (at least 16 x 16 pixels)"},
        Refusal{"MissingPointsFile",
                {"-i", "a.png", "-p1", "nothere", "-sift"},
                "error opening nothere\n"},
        Refusal{"PointsFileIsADirectory",
                {"-i", "a.png", "-p2", ".", "-sift"},
                "error opening .\n"},
        Refusal{"OutputOverwritesTheImage",
                {"-i", "a.png", "-hesaff", "-sift", "-o1", "a.png"},
                "output file a.png would overwrite an input or the drawing\n"},
        Refusal{"UnwritableOutput",
                {"-i", "a.png", "-hesaff", "-sift", "-o1", "no/such/dir/out"},
                "error opening no/such/dir/out\n"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

}  // namespace
