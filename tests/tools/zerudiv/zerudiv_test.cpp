// End-to-end runs of zerudiv on real photos: the files it writes, its
// messages and its exit status.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "features/featureFiles.h"
#include "run_tool.h"

namespace {

const std::string kFish = TEST_DATA_DIR "/HappyFish.png";  // 259 x 194 colour
const std::string kHome = TEST_DATA_DIR "/home.pgm";       // 512 x 384 grey
const std::string kSmallFish = TEST_DATA_DIR "/fish_128x96.png";  // 128 x 96 grey
// The part of kFish at column 60, row 0: the fish's eye and back fin.
const std::string kFishPart = TEST_DATA_DIR "/HappyFish_140x110.png";  // 140 x 110 colour

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// A copy of the photo inside the test's directory, so that the default
// output names land there.
std::string copyInto(const std::string &dir, const std::string &photo, const std::string &name) {
  std::filesystem::copy_file(photo, dir + "/" + name);
  return name;
}

// Every region is a finite, positive definite ellipse whose centre lies in
// the image.
void expectSoundRegions(const EllipseFile &f, double width, double height) {
  ASSERT_TRUE(f.ok);
  for (const EllipseRegion &r : f.regions) {
    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.a) &&
                std::isfinite(r.b) && std::isfinite(r.c));
    ASSERT_GT(r.a, 0);
    ASSERT_GT(r.c, 0);
    ASSERT_GT(r.a * r.c - r.b * r.b, 0);
    ASSERT_GE(r.x, 0);
    ASSERT_GE(r.y, 0);
    ASSERT_LT(r.x, width);
    ASSERT_LT(r.y, height);
  }
}

TEST(Zerudiv, HarrisWritesDefaultNameWithScale2_5) {
  std::string dir = scratchDir();
  copyInto(dir, kFish, "img.png");
  ToolRun run = runZerudiv(dir, {"-har", "-i", "img.png"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "harris detector...\n"));
  EXPECT_TRUE(contains(run.output, "detection time: "));
  EXPECT_TRUE(contains(run.output, "output file: img.png.har\n"));

  EllipseFile f = readEllipseFile(dir + "/img.png.har");
  expectSoundRegions(f, 259, 194);
  ASSERT_GT(f.count, 10);
  EXPECT_TRUE(contains(run.output, "number of points : " + std::to_string(f.count) + "\n"));
  for (const EllipseRegion &r : f.regions) {
    // Harris points are circles of scale 2.5 on whole pixels: 1/2.5^2.
    EXPECT_EQ(r.a, 0.16);
    EXPECT_EQ(r.b, 0);
    EXPECT_EQ(r.c, 0.16);
    EXPECT_EQ(r.x, std::floor(r.x));
    EXPECT_EQ(r.y, std::floor(r.y));
  }
}

// Every detector, and the adaptations and the Laplacian on top, gives
// finite positive definite ellipses named after the option.
struct DetectorCase {
  std::vector<std::string> options;
  std::string file;  // output name after the input name
};

// The options joined by spaces, for the test listing.
std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
  return text.empty() ? "(no arguments)" : text;
}

void PrintTo(const DetectorCase &c, std::ostream *out) { *out << joined(c.options); }

// A test name from the options: "-har -thres 500" gives "har_thres_500".
std::string caseName(const ::testing::TestParamInfo<DetectorCase> &info) {
  std::string name;
  for (char ch : joined(info.param.options))
    if (std::isalnum((unsigned char)ch))
      name += ch;
    else if (ch == ' ')
      name += '_';
  return name;
}

class EveryDetector : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(EveryDetector, WritesSoundEllipses) {
  std::string dir = scratchDir();
  copyInto(dir, kFish, "img.png");
  std::vector<std::string> args = {"-i", "img.png"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  ToolRun run = runZerudiv(dir, args);
  ASSERT_EQ(run.status, 0) << run.output;
  EllipseFile f = readEllipseFile(dir + "/img.png" + GetParam().file);
  expectSoundRegions(f, 259, 194);
  EXPECT_GT(f.count, 0);
  EXPECT_TRUE(contains(run.output, "output file: img.png" + GetParam().file + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Zerudiv, EveryDetector,
    ::testing::Values(DetectorCase{{"-har"}, ".har"}, DetectorCase{{"-hes"}, ".hes"},
                      DetectorCase{{"-harlap"}, ".harlap"}, DetectorCase{{"-heslap"}, ".heslap"},
                      DetectorCase{{"-dog"}, ".dog"}, DetectorCase{{"-edge"}, ".edge"},
                      DetectorCase{{"-haraff"}, ".haraff"}, DetectorCase{{"-hesaff"}, ".hesaff"},
                      DetectorCase{{"-fmhar"}, ".har"}, DetectorCase{{"-fmhes"}, ".hes"},
                      DetectorCase{{"-all"}, ".all"},
                      DetectorCase{{"-harlap", "-aff"}, ".harlap.aff"},
                      DetectorCase{{"-dog", "-aff"}, ".dog.aff"},
                      DetectorCase{{"-hes", "-faff"}, ".hes.faff"},
                      DetectorCase{{"-har", "-faff", "-aff"}, ".har.aff.faff"},
                      DetectorCase{{"-har", "-lap"}, ".har"},
                      DetectorCase{{"-har", "-thres", "500", "-s", "2"}, ".har"},
                      DetectorCase{{"-hesaff", "-har"}, ".har"}),
    caseName);

TEST(Zerudiv, AffineSuffixFollowsOutputName) {
  std::string dir = scratchDir();
  ToolRun run = runZerudiv(dir, {"-haraff", "-i", kFish, "-o", "out", "-aff"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "harris affine  detector...\n"));
  EXPECT_TRUE(contains(run.output, "estimating affine point neighborhood...\n"));
  EXPECT_TRUE(contains(run.output, "output file: out.aff\n"));
  EXPECT_FALSE(fileExists(dir + "/out"));
  EllipseFile f = readEllipseFile(dir + "/out.aff");
  expectSoundRegions(f, 259, 194);
  EXPECT_GT(f.count, 0);
  EXPECT_TRUE(contains(run.output, "number of affine points : " + std::to_string(f.count) + "\n"));
}

// Full affine adaptation on a photo where the scale search used to walk
// regions down to a third of a pixel: every written region keeps a minor
// semi-axis of at least one pixel (1 / sqrt of the ellipse matrix's larger
// eigenvalue), and the ones that would not are reported as failures.
TEST(Zerudiv, FullAffineRegionsAreNotBelowAPixel) {
  // Each detector on a photo where some of its regions come out too small:
  // for -hesaff the smaller fish, for -haraff a part of the larger one.
  struct Case {
    const char *detector;
    std::string photo;
    int width, height;
  };
  for (const Case &c :
       {Case{"-hesaff", kSmallFish, 128, 96}, Case{"-haraff", kFishPart, 140, 110}}) {
    const char *detector = c.detector;
    std::string dir = scratchDir();
    ToolRun run = runZerudiv(dir, {detector, "-faff", "-i", c.photo, "-o", "out"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "too small ")) << detector;
    EllipseFile f = readEllipseFile(dir + "/out.faff");
    expectSoundRegions(f, c.width, c.height);
    ASSERT_GT(f.count, 5) << detector;
    for (const EllipseRegion &r : f.regions) {
      const double mean = (r.a + r.c) / 2, det = r.a * r.c - r.b * r.b;
      const double larger = mean + std::sqrt(std::fmax(0.0, mean * mean - det));
      EXPECT_GE(1 / std::sqrt(larger), 0.999) << detector << " region at " << r.x << " " << r.y;
    }
  }
}

TEST(Zerudiv, FullRecordsRoundTripThroughLoadCorners) {
  std::string dir = scratchDir();
  ToolRun full = runZerudiv(dir, {"-hesaff", "-i", kHome, "-o2", "full"});
  ToolRun ellipses = runZerudiv(dir, {"-hesaff", "-i", kHome, "-o1", "ellipses"});
  ASSERT_EQ(full.status, 0) << full.output;
  ASSERT_EQ(ellipses.status, 0) << ellipses.output;

  FeatureList loaded;
  loadCorners((dir + "/full").c_str(), loaded, 0);
  EllipseFile f = readEllipseFile(dir + "/ellipses");
  expectSoundRegions(f, 512, 384);
  ASSERT_GT(loaded.size(), 20u);
  ASSERT_EQ(loaded.size(), f.regions.size());
  // The same regions: the full record's scale comes back within the
  // precision of the file, and its ellipse is the one of the ellipse file.
  for (size_t i = 0; i < loaded.size(); i++) {
    const CornerDescriptor *r = loaded[i];
    const EllipseRegion &e = f.regions[i];
    EXPECT_EQ(r->point_type, 2);
    EXPECT_NEAR(r->x, e.x, 1e-3 * std::max(1.0, e.x));
    EXPECT_NEAR(r->y, e.y, 1e-3 * std::max(1.0, e.y));
    double a, b, c;
    ASSERT_TRUE(regionToEllipse(r->mi11, r->mi12, r->mi21, r->mi22, r->cornerScale, a, b, c));
    EXPECT_NEAR(a, e.a, 1e-3 * e.a);
    EXPECT_NEAR(c, e.c, 1e-3 * e.c);
    EXPECT_NEAR(b, e.b, 1e-3 * std::sqrt(e.a * e.c));
  }
  deleteCorners(loaded);
}

TEST(Zerudiv, DrawingWritesColourPngNamedAfterOutput) {
  std::string dir = scratchDir();
  ToolRun run = runZerudiv(dir, {"-hesaff", "-i", kFish, "-o", "regions", "-DR"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "drawing points in: regions.png\n"));
  std::string png = dir + "/regions.png";
  ASSERT_EQ(verif_format(png.c_str()), 4);
  ImageContent drawing(png.c_str());
  ASSERT_EQ(drawing.getType(), 5);
  EXPECT_EQ(drawing.x(), 259u);
  EXPECT_EQ(drawing.y(), 194u);
  // The regions are marked in yellow.
  int yellow = 0;
  for (uint i = 0; i < drawing.size(); i++)
    yellow += drawing.belr[0][i] == 255 && drawing.belg[0][i] == 255 && drawing.belb[0][i] == 0;
  EXPECT_GT(yellow, 100);
}

TEST(Zerudiv, NoRegionsStillGiveValidFiles) {
  std::string dir = scratchDir();
  ASSERT_EQ(runZerudiv(dir, {"-hes", "-i", kFish, "-thres", "1e30", "-o", "ellipses"}).status, 0);
  ASSERT_EQ(runZerudiv(dir, {"-hes", "-i", kFish, "-thres", "1e30", "-o2", "full"}).status, 0);
  EllipseFile f = readEllipseFile(dir + "/ellipses");
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.count, 0);
  std::ifstream full(dir + "/full");
  int length = -1, count = -1;
  ASSERT_TRUE(full >> length >> count);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(count, 0);
}

TEST(Zerudiv, LastOutputOptionWins) {
  std::string dir = scratchDir();
  ToolRun run = runZerudiv(dir, {"-o2", "first", "-hes", "-i", kFish, "-o", "second"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fileExists(dir + "/first"));
  EXPECT_TRUE(readEllipseFile(dir + "/second").ok);
}

// File names of any length: the suffixes always land.
TEST(Zerudiv, LongOutputNamesKeepTheirSuffixes) {
  std::string dir = scratchDir();
  std::string path = dir;
  for (int i = 0; i < 3; i++) {
    path += "/" + std::string(200, 'a' + i);
    std::filesystem::create_directories(path);
  }
  std::string out = path + "/regions";
  ASSERT_GT(out.size(), 600u);
  ToolRun run = runZerudiv(dir, {"-har", "-i", kFish, "-o", out, "-aff", "-DR"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(readEllipseFile(out + ".aff").ok);
  EXPECT_EQ(verif_format((out + ".aff.png").c_str()), 4);
}

// Refusals: each ends with status 255 after its message and writes nothing.
struct RefusalCase {
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << joined(c.args); }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

const char *const kUsageStart =
    "     -i image.pgm  - input image pgm, ppm, png\nDetectors:\n     -har - harris detector \n";

TEST_P(Refusal, ExitsWith255AndItsMessage) {
  std::string dir = scratchDir();
  copyInto(dir, kFish, "img.png");
  ToolRun run = runZerudiv(dir, GetParam().args);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(contains(run.output, GetParam().message)) << run.output;
  // Only the copied photo is left in the directory.
  int files = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir)) files += entry.exists();
  EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Zerudiv, Refusal,
    ::testing::Values(
        RefusalCase{{}, kUsageStart},
        RefusalCase{{"-i", "img.png"}, "no input file or detector not specified.\n"},
        RefusalCase{{"-hesaff", "-o", "x"}, "no input file or detector not specified.\n"},
        RefusalCase{{"-har", "-i", "img.png", "-thres"}, kUsageStart},
        RefusalCase{{"-har", "-i"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-o2"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-thres", "many"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-s", "1.2x"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-s", "nan"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-c", "white"}, kUsageStart},
        RefusalCase{{"-har", "-i", "img.png", "-s", "0"}, "the scale of -s must be a positive"},
        RefusalCase{{"-harlap", "-i", "img.png", "-faff"}, "-faff adapts Harris and Hessian"},
        RefusalCase{{"-dog", "-i", "img.png", "-faff"}, "-faff adapts Harris and Hessian"},
        RefusalCase{{"-edge", "-i", "img.png", "-faff"}, "-faff adapts Harris and Hessian"},
        RefusalCase{{"-har", "-i", "missing.png"}, "error reading image: missing.png\n"},
        RefusalCase{{"-har", "-i", "img.png", "-o", "no/such/dir/x"},
                    "error opening: no/such/dir/x\n"},
        RefusalCase{{"-har", "-i", "img.png", "-o2", "no/such/dir/x"},
                    "error opening no/such/dir/x\n"}));

TEST(Zerudiv, UsageTextIsComplete) {
  std::string dir = scratchDir();
  ToolRun run = runZerudiv(dir, {});
  EXPECT_EQ(run.status, 255);
  const std::string expected =
      std::string(kUsageStart) +
      "     -harlap -   harris-laplace detector \n"
      "     -heslap -   hessian-laplace detector \n"
      "     -haraff -   harris-affine detector \n"
      "     -hesaff -  hessian-affine detector \n"
      "Other optional arguments:\n"
      "     -thres - cornerness threshold \n"
      "     -o out.har - saves points in out.har\n"
      "     -DR - draws points in out.har.pgm\n"
      "example:\n\t" TEST_BINARY_DIR "/tools/zerudiv/zerudiv"
      " -haraff  -i image.pgm -o out.har -thres 500 -DR\n"
      "\n"
      "Regions are defined by:\n"
      " a(x-u)(x-u)+2b(x-u)(y-v)+c(y-v)(y-v)=1\n"
      "with (0,0) at image top left corner\n"
      "\n"
      "output file format:\n"
      "1.0\n"
      "nb_of_points\n"
      "u v a b c\n"
      "  :\n"
      "  :\n";
  EXPECT_EQ(run.output, expected);
}

TEST(Zerudiv, ImageWithoutPixelsIsRefused) {
  std::string dir = scratchDir();
  { std::ofstream(dir + "/empty.pgm") << "P5\n0 0\n255\n"; }
  ToolRun run = runZerudiv(dir, {"-hes", "-i", "empty.pgm"});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(contains(run.output, "error reading image: empty.pgm\n")) << run.output;
  EXPECT_FALSE(fileExists(dir + "/empty.pgm.hes"));
}

TEST(Zerudiv, UnwritableDrawingIsAnError) {
  std::string dir = scratchDir();
  std::filesystem::create_directories(dir + "/out.png");  // a directory in the way
  ToolRun run = runZerudiv(dir, {"-har", "-i", kFish, "-o", "out", "-DR"});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(contains(run.output, "error opening: out.png\n")) << run.output;
}

}  // namespace
