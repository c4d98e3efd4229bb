// Image files: format probe, round trips through PGM, PPM and PNG, the bundled
// photos, PNG variants, malformed files and writer failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "test_files.h"

using testing::HasSubstr;

namespace {
// TEST_DATA_DIR comes from the build and names the folder of the bundled photos.
const std::string data = TEST_DATA_DIR;
// The eight-byte PNG signature, which the probe and the decoder look for at the start of a file.
const std::string pngSignature = "\x89PNG\r\n\x1a\n";

// Lets the writer tests check that a failed write leaves no file behind.
bool fileExists(const std::string &file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0;
}

// A grey byte image with pixel value (7 * i) mod 256, row-major.
std::unique_ptr<ImageContent> greyPattern(uint height, uint width) {
  std::unique_ptr<ImageContent> img(new ImageContent(height, width, "uchar"));
  // The cast wraps 7 * i at 256: i = 37 gives 259, stored as 3.
  for (uint i = 0; i < img->size(); i++) img->bel[0][i] = (unsigned char)(7 * i);
  return img;
}

// Red counts up, green steps by 3 from 1, and blue counts down, each wrapping at 256, so the three
// planes differ and a swapped plane would show.
std::unique_ptr<ImageContent> colourPattern(uint height, uint width) {
  std::unique_ptr<ImageContent> img(new ImageContent(height, width, "3uchar"));
  for (uint i = 0; i < img->size(); i++) {
    img->belr[0][i] = (unsigned char)i;
    img->belg[0][i] = (unsigned char)(3 * i + 1);
    img->belb[0][i] = (unsigned char)(255 - i);
  }
  return img;
}

// Both images must be colour bytes of equal size before their planes are compared, and an ASSERT
// failure returns from the helper early.
void expectSameColour(ImageContent &a, ImageContent &b) {
  ASSERT_EQ(a.getType(), 5);
  ASSERT_EQ(b.getType(), 5);
  ASSERT_EQ(a.x(), b.x());
  ASSERT_EQ(a.y(), b.y());
  EXPECT_EQ(bytesOf(a.belr, a), bytesOf(b.belr, b));
  EXPECT_EQ(bytesOf(a.belg, a), bytesOf(b.belg, b));
  EXPECT_EQ(bytesOf(a.belb, a), bytesOf(b.belb, b));
}

// Reads a file, capturing both streams.
struct ReadResult {
  std::unique_ptr<ImageContent> image;
  std::string out, err;
};

// The image is built while both captures are active, and their texts are taken before the captures
// end on return.
ReadResult readCapturing(const std::string &file) {
  ReadResult result;
  ReportCapture errors(true);  // takes the error lines: the inner capture takes the others
  ReportCapture out;
  result.image.reset(new ImageContent(file.c_str()));
  result.out = out.text();
  result.err = errors.text();
  return result;
}
}  // namespace

// verif_format gives 4 for a PNG signature, where its first four bytes alone suffice, 1 for P5, 2
// for Pg and 3 for P6. ASCII P2 and P3, a near signature, a bare "P5" with nothing after it, an
// empty file and a GIF give 0.
TEST(VerifFormat, KindFromFirstBytes) {
  ScratchDir dir;
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {{pngSignature + "rest", 4}, {"\x89PNG", 4},  {"P5\n1 1\n255\nx", 1},
               {"Pg 1 1 255\nx", 2},       {"P6 1 1", 3},   {"P3 1 1 255", 0},
               {"P2 1 1 255", 0},          {"\x89PNX...", 0}, {"P5", 0},
               {"", 0},                    {"GIF89a", 0}};
  int n = 0;
  for (const Case &c : cases) {
    std::string file = dir.path("f" + std::to_string(n++));
    writeBytes(file, c.bytes);
    EXPECT_EQ(verif_format(file.c_str()), c.code) << c.bytes;
  }
  ReportCapture capture;
  // A missing file gives 0 and an "Unable to open" line on standard output.
  EXPECT_EQ(verif_format(dir.path("missing").c_str()), 0);
  EXPECT_EQ(capture.text(), "Unable to open " + dir.path("missing") + "\n");
}

// write chooses PGM for grey bytes, and writePNG returns 0 on success. Both files must read back
// as 13 x 7 grey bytes, and the source keeps type 1.
TEST(RoundTrip, GreyBytesThroughPgmAndPng) {
  ScratchDir dir;
  auto img = greyPattern(7, 13);
  img->write(dir.path("g.pgm").c_str());
  EXPECT_EQ(img->writePNG(dir.path("g.png").c_str()), 0);
  for (const char *file : {"g.pgm", "g.png"}) {
    ImageContent back(dir.path(file).c_str());
    ASSERT_EQ(back.getType(), 1) << file;
    EXPECT_EQ(back.x(), 13u);
    EXPECT_EQ(back.y(), 7u);
    EXPECT_EQ(bytesOf(back.bel, back), bytesOf(img->bel, *img)) << file;
  }
  EXPECT_EQ(img->getType(), 1);
}

TEST(RoundTrip, ColourBytesThroughPpmAndPng) {
  ScratchDir dir;
  auto img = colourPattern(5, 11);
  img->write(dir.path("c.ppm").c_str());
  EXPECT_EQ(img->writePNG(dir.path("c.png").c_str()), 0);
  for (const char *file : {"c.ppm", "c.png"}) {
    ImageContent back(dir.path(file).c_str());
    expectSameColour(back, *img);
  }
}

// A float image is written as P5 with the fixed "# # comments" line and the header "3 2", width
// first, followed by the truncated pixel bytes. Both writers convert only for the file: the image
// stays type 2, with no byte plane and its float values unchanged.
TEST(RoundTrip, PgmFileLayoutAndFloatImageKeepsItsType) {
  ScratchDir dir;
  ImageContent img(2u, 3u);
  for (uint i = 0; i < 6; i++) img.fel[0][i] = 50.0f * i + 0.7f;
  img.write(dir.path("f.pgm").c_str());
  EXPECT_EQ(readBytes(dir.path("f.pgm")),
            std::string("P5\n# # comments\n3 2\n255\n") + std::string("\x00\x32\x64\x96\xc8\xfa", 6));
  EXPECT_EQ(img.getType(), 2);
  EXPECT_EQ(img.bel, nullptr);
  EXPECT_FLOAT_EQ(img.fel[1][2], 250.7f);

  EXPECT_EQ(img.writePNG(dir.path("f.png").c_str()), 0);
  EXPECT_EQ(img.getType(), 2);
  ImageContent back(dir.path("f.png").c_str());
  EXPECT_EQ(bytesOf(back.bel, back), (std::vector<unsigned char>{0, 50, 100, 150, 200, 250}));
}

// With values outside 0..255, write rescales as float2char does and prints its report. The static
// writersUseFloat2char2 switches the writers to float2char2, factor 255 / 310, so 145 is read back
// as 127. The flag is reset at once, so later tests get the default.
TEST(RoundTrip, OutOfRangeFloatsAreRescaledWithTheChosenReport) {
  ScratchDir dir;
  ImageContent img(1u, 3u);
  img.fel[0][0] = -10;
  img.fel[0][1] = 145;
  img.fel[0][2] = 300;
  ReportCapture capture;
  img.write(dir.path("a.pgm").c_str());
  EXPECT_EQ(capture.text(), " min -10 < 0 or max 300 > 255 \n");
  ImageContent::writersUseFloat2char2 = true;
  ReportCapture capture2;
  EXPECT_EQ(img.writePNG(dir.path("b.png").c_str()), 0);
  ImageContent::writersUseFloat2char2 = false;
  EXPECT_EQ(capture2.text(), " min -10 < 0 or max 300 > 255, sc=0.822581\n");
  ImageContent back(dir.path("b.png").c_str());
  EXPECT_EQ(back.bel[0][0], 0);
  EXPECT_EQ(back.bel[0][1], 127);
}

// writeR, writeG and writeB each save one colour plane as P5 with "# " as the comment. A grey
// image has no colour planes, so no file is made and it stays type 2.
TEST(RoundTrip, SingleColourPlanesAsPgm) {
  ScratchDir dir;
  auto img = colourPattern(3, 4);
  img->writeR(dir.path("r.pgm").c_str());
  img->writeG(dir.path("g.pgm").c_str());
  img->writeB(dir.path("b.pgm").c_str());
  EXPECT_EQ(readBytes(dir.path("r.pgm")).substr(0, 12), "P5\n# \n4 3\n25");
  unsigned char **planes[] = {img->belr, img->belg, img->belb};
  const char *files[] = {"r.pgm", "g.pgm", "b.pgm"};
  for (int k = 0; k < 3; k++) {
    ImageContent back(dir.path(files[k]).c_str());
    ASSERT_EQ(back.getType(), 1);
    EXPECT_EQ(bytesOf(back.bel, back), bytesOf(planes[k], *img)) << files[k];
  }
  ImageContent grey(2u, 2u, "float", 1.0f);
  grey.writeR(dir.path("none.pgm").c_str());
  EXPECT_FALSE(fileExists(dir.path("none.pgm")));
  EXPECT_EQ(grey.getType(), 2);
}

// HappyFish is 259 x 194 in both formats. The decoded planes, and their integer grey averages,
// must match byte for byte.
TEST(BundledPhotos, PngAndPpmGiveEqualPlanes) {
  ImageContent png((data + "/HappyFish.png").c_str());
  ImageContent ppm((data + "/HappyFish.ppm").c_str());
  EXPECT_EQ(png.x(), 259u);
  EXPECT_EQ(png.y(), 194u);
  expectSameColour(png, ppm);
  png.toGRAY();
  ppm.toGRAY();
  EXPECT_EQ(bytesOf(png.bel, png), bytesOf(ppm.bel, ppm));
}

// The 512 x 384 grey photo must pass through writePNG and back with every byte unchanged.
TEST(BundledPhotos, PgmThroughPngGivesEqualPlane) {
  ScratchDir dir;
  ImageContent pgm((data + "/home.pgm").c_str());
  ASSERT_EQ(pgm.getType(), 1);
  EXPECT_EQ(pgm.x(), 512u);
  EXPECT_EQ(pgm.y(), 384u);
  EXPECT_EQ(pgm.writePNG(dir.path("home.png").c_str()), 0);
  ImageContent png(dir.path("home.png").c_str());
  ASSERT_EQ(png.getType(), 1);
  EXPECT_EQ(bytesOf(png.bel, png), bytesOf(pgm.bel, pgm));
}

TEST(PgmHeader, CommentsMaxValueAndMagicVariants) {
  ScratchDir dir;
  const std::string pixels = "ABCDEF";
  // The same 3 x 2 grey image behind every header; byte pairs for samples
  // above 255, of which the high byte is kept.
  const std::string pairs = "AaBbCcDdEeFf";
  // Accepted variants: comments anywhere between fields and of any length, CR LF, leading zeros,
  // "Pg" as magic, and one blank ending the header, so sample bytes that look like blanks or a
  // comment are still pixels.
  struct Case {
    std::string header, data;
  } cases[] = {
      {"P5\n# one\n#two words\n3 2\n255\n", pixels},
      {"P5\n# " + std::string(3000, 'c') + "\n3 2\n255\n", pixels},  // comment of any length
      {"P5\n3\n# between width and height\n2 # after the height\n255\n", pixels},
      {"P5 3 2 #comment\r\n255\n", pixels},
      {"P5 3 2 255 ", pixels},     // one blank ends the header
      {"P5 3 2 255\n", "\n\t# x "},  // samples that look like blanks or comments
      {"P5 3 2 65535\n", pairs},
      {"P5 3 2 256\n", pairs},
      {"Pg\n3 2\n255\n", pixels},
      {"P5\n00003\t2\r\n255\n", pixels},
      {"P5 3 2 7\n", pixels},  // other maximum values: samples are taken as they are
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string file = dir.path("h" + std::to_string(n++) + ".pgm");
    writeBytes(file, c.header + c.data);
    ImageContent img(file.c_str());
    ASSERT_EQ(img.getType(), 1) << c.header.substr(0, 40);
    EXPECT_EQ(img.x(), 3u);
    EXPECT_EQ(img.y(), 2u);
    // For maximum values above 255 only the high byte of each two-byte sample is kept, so
    // "AaBbCcDdEeFf" yields "ABCDEF". A maximum of 7 leaves the bytes as they are.
    const std::string expected = c.data == pairs ? pixels : c.data;
    EXPECT_EQ(std::string(img.bel[0], img.bel[0] + 6), expected) << c.header.substr(0, 40);
  }
}

// A maximum of 1023 needs two bytes per sample, with "RrGgBb" as pixel 1 and "XxYyZz" as pixel 2.
// The kept high bytes give red "RX", green "GY" and blue "BZ".
TEST(PpmHeader, SixteenBitSamplesKeepTheirHighBytes) {
  ScratchDir dir;
  std::string file = dir.path("c.ppm");
  writeBytes(file, std::string("P6\n# c\n2 1\n1023\n") + "RrGgBb" + "XxYyZz");
  ImageContent img(file.c_str());
  ASSERT_EQ(img.getType(), 5);
  EXPECT_EQ(std::string(img.belr[0], img.belr[0] + 2), "RX");
  EXPECT_EQ(std::string(img.belg[0], img.belg[0] + 2), "GY");
  EXPECT_EQ(std::string(img.belb[0], img.belb[0] + 2), "BZ");
}

// Each malformed file must give type 0, zero sizes and a message on the error stream. Sizes must
// be positive and must not overflow, wrap in their product or exceed a limit. The data must be as
// long as the header says, and the header must end with a blank after the maximum value.
TEST(MalformedFiles, GiveEmptyImageAndMessage) {
  ScratchDir dir;
  std::string longDigits(100000, '9');
  struct Case {
    const char *label;
    std::string bytes;
    std::string message;  // expected on the error stream
  } cases[] = {
      {"empty file", "", "unrecognize image format: "},
      {"garbage", "hello world, not an image", "unrecognize image format: "},
      {"plain ascii pgm", "P2\n2 2\n255\n1 2 3 4\n", "unrecognize image format: "},
      {"truncated pgm", "P5\n4 4\n255\n0123456789", "is shorter than its header says"},
      {"truncated ppm", "P6\n2 2\n255\n0123456789", "is shorter than its header says"},
      {"zero width", "P5\n0 4\n255\nxxxx", "invalid image size 0 x 4"},
      {"zero height", "P6\n4 0\n255\nxxxx", "invalid image size 4 x 0"},
      {"negative width", "P5\n-3 4\n255\nxxxx", "invalid image size -3 x 4"},
      {"no digits", "P5\nwide 4\n255\nxxxx", "invalid image size 0 x 4"},
      {"sizes overflow", "P5\n99999999999999999999 99999999999999999999\n255\nxx",
       "invalid image size 99999999999999999999 x 99999999999999999999"},
      {"product wraps", "P5\n8796093022224 8796095119344\n255\nxx",
       "invalid image size 8796093022224 x 8796095119344"},
      {"16-bit data beyond file", "P5 3 2 65535\nABCDEF", "is shorter than its header says"},
      {"no blank after maximum", "P5 3 2 255", "incomplete image header"},
      {"huge size", "P5\n100000 100000\n255\nxx", "invalid image size"},
      {"huge word", "P5\n" + longDigits + " 2\n255\nxx", "invalid image size"},
      {"size beyond file", "P5\n60000 60000\n255\nxx", "is shorter than its header says"},
      {"ppm size beyond file", "P6\n40000 40000\n255\nxx", "is shorter than its header says"},
      {"header cut short", "P5\n4", "incomplete image header"},
      {"header only magic", "P6  ", "incomplete image header"},
      {"only comments", "P5\n# a\n# b\n", "incomplete image header"},
      {"png signature then garbage", pngSignature + "garbage garbage garbage",
       "unable to decode PNG file"},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string file = dir.path("m" + std::to_string(n++));
    writeBytes(file, c.bytes);
    ReadResult r = readCapturing(file);
    EXPECT_EQ(r.image->getType(), 0) << c.label;
    EXPECT_EQ(r.image->size() + r.image->x() + r.image->y(), 0u) << c.label;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.label;
  }
  // For a missing file the probe prints "Unable to open" on standard output, and the reader then
  // reports an unrecognized format on the error stream.
  ReadResult missing = readCapturing(dir.path("missing.png"));
  EXPECT_EQ(missing.image->getType(), 0);
  EXPECT_EQ(missing.out, "Unable to open " + dir.path("missing.png") + "\n");
  EXPECT_EQ(missing.err, "unrecognize image format: " + dir.path("missing.png") + "\n");
}

// A valid 40 x 50 PNG is cut to half its length, to 40 bytes and to its signature alone. Each must
// fail decoding, leave an empty image and report on the error stream.
TEST(MalformedFiles, TruncatedPngGivesEmptyImage) {
  ScratchDir dir;
  auto img = colourPattern(40, 50);
  ASSERT_EQ(img->writePNG(dir.path("full.png").c_str()), 0);
  std::string bytes = readBytes(dir.path("full.png"));
  for (size_t keep : {bytes.size() / 2, (size_t)40, (size_t)8}) {
    writeBytes(dir.path("cut.png"), bytes.substr(0, keep));
    ReadResult r = readCapturing(dir.path("cut.png"));
    EXPECT_EQ(r.image->getType(), 0) << keep;
    EXPECT_EQ(r.image->size(), 0u) << keep;
    EXPECT_THAT(r.err, HasSubstr("unable to decode PNG file")) << keep;
  }
}

// 2 x 2 PNGs of each colour type and depth read as grey bytes (type 1) or RGB bytes (type 5).
// 16-bit samples keep their high byte (0x1234 gives 0x12), and low depths are scaled, so 4-bit 1
// gives 17 and 8 gives 136. Alpha and transparency are dropped and palettes are expanded, with a
// note on standard output for grey-alpha, RGBA and palette files.
TEST(PngVariants, EveryKindReadsAsGreyOrRgbBytes) {
  ScratchDir dir;
  typedef std::vector<std::vector<unsigned char>> Rows;
  typedef std::vector<unsigned char> Bytes;
  // Three RGB palette entries: (10, 20, 30), (200, 150, 100) and (0, 255, 0). The 2-bit rows 0x10
  // and 0x40 pick the entries at index 0, 1 and 1, 0.
  const Bytes palette = {10, 20, 30, 200, 150, 100, 0, 255, 0};
  struct Case {
    const char *label;
    int bitDepth, colorType;
    Rows rows;
    Bytes paletteBytes, trns;
    std::string report;  // on standard output
    int type;
    Bytes grey, red = {}, green = {}, blue = {};
  } cases[] = {
      {"8-bit grey", 8, PNG_COLOR_TYPE_GRAY, {{0, 128}, {255, 7}}, {}, {}, "", 1,
       {0, 128, 255, 7}},
      {"16-bit grey", 16, PNG_COLOR_TYPE_GRAY, {{0x12, 0x34, 0xff, 0xff}, {0x80, 0x00, 0x00, 0x01}},
       {}, {}, "", 1, {0x12, 0xff, 0x80, 0x00}},
      {"1-bit grey", 1, PNG_COLOR_TYPE_GRAY, {{0x80}, {0x40}}, {}, {}, "", 1, {255, 0, 0, 255}},
      {"4-bit grey", 4, PNG_COLOR_TYPE_GRAY, {{0xf0}, {0x18}}, {}, {}, "", 1, {255, 0, 17, 136}},
      {"grey alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{9, 255, 90, 0}, {200, 1, 3, 3}}, {}, {},
       "Attention! strange color type 4\n", 1, {9, 90, 200, 3}},
      {"16-bit rgb", 16, PNG_COLOR_TYPE_RGB,
       {{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0}}, {}, {},
       "", 5, {}, {1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}},
      {"rgba", 8, PNG_COLOR_TYPE_RGB_ALPHA,
       {{1, 2, 3, 0, 4, 5, 6, 255}, {7, 8, 9, 128, 10, 11, 12, 1}}, {}, {},
       "Attention! strange color type 6\n", 5, {}, {1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}},
      {"palette", 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}, {2, 1}}, palette, {},
       "Attention! strange color type 3\n", 5, {}, {10, 200, 0, 200}, {20, 150, 255, 150},
       {30, 100, 0, 100}},
      {"2-bit palette with transparency", 2, PNG_COLOR_TYPE_PALETTE, {{0x10}, {0x40}}, palette,
       {0, 128}, "Attention! strange color type 3\n", 5, {}, {10, 200, 200, 10},
       {20, 150, 150, 20}, {30, 100, 100, 30}},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string file = dir.path("v" + std::to_string(n++) + ".png");
    writeTestPng(file, 2, 2, c.bitDepth, c.colorType, c.rows, c.paletteBytes, c.trns);
    ReadResult r = readCapturing(file);
    ImageContent &img = *r.image;
    // Notes go to standard output only, and a readable file puts nothing on the error stream.
    EXPECT_EQ(r.out, c.report) << c.label;
    EXPECT_EQ(r.err, "") << c.label;
    ASSERT_EQ(img.getType(), c.type) << c.label;
    EXPECT_EQ(img.x(), 2u);
    EXPECT_EQ(img.y(), 2u);
    if (c.type == 1) {
      EXPECT_EQ(bytesOf(img.bel, img), c.grey) << c.label;
    } else {
      EXPECT_EQ(bytesOf(img.belr, img), c.red) << c.label;
      EXPECT_EQ(bytesOf(img.belg, img), c.green) << c.label;
      EXPECT_EQ(bytesOf(img.belb, img), c.blue) << c.label;
    }
  }
}

// A 9 x 7 interlaced RGB image (last argument true) has byte 30r + i in row r, so red at column c
// is 30r + 3c and blue is 30r + 3c + 2. A pixel read back from the wrong pass or position gives a
// different value.
TEST(PngVariants, InterlacedRgbReadsInRowOrder) {
  ScratchDir dir;
  std::vector<std::vector<unsigned char>> rows(7, std::vector<unsigned char>(27));
  for (int r = 0; r < 7; r++)
    for (int i = 0; i < 27; i++) rows[r][i] = (unsigned char)(30 * r + i);
  writeTestPng(dir.path("i.png"), 9, 7, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}, true);
  ImageContent img(dir.path("i.png").c_str());
  ASSERT_EQ(img.getType(), 5);
  for (int r = 0; r < 7; r++)
    for (int c = 0; c < 9; c++) {
      EXPECT_EQ(img.belr[r][c], 30 * r + 3 * c);
      EXPECT_EQ(img.belb[r][c], 30 * r + 3 * c + 2);
    }
}

// writePNG returns ERROR and creates no file for a 3float image, which reports type 8, and for an
// empty image. It does the same for a 0 x 4 image, reported width first as 4 x 0, and for a path
// in a missing folder. The grey float source keeps type 2 and gains no byte plane.
TEST(PngWriter, UnwritableTypesAndPathsCreateNothing) {
  ScratchDir dir;
  ImageContent colourFloat(2u, 2u, "3float", 1.0f);
  ReportCapture capture;
  EXPECT_EQ(colourFloat.writePNG(dir.path("c.png").c_str()), ERROR);
  EXPECT_EQ(capture.text(), "wrong buffer type 8\n");
  EXPECT_FALSE(fileExists(dir.path("c.png")));

  ImageContent empty(2u, 2u, "none");
  EXPECT_EQ(empty.writePNG(dir.path("e.png").c_str()), ERROR);
  EXPECT_FALSE(fileExists(dir.path("e.png")));

  ImageContent flat(0u, 4u);
  ReportCapture capture2(true);
  EXPECT_EQ(flat.writePNG(dir.path("z.png").c_str()), ERROR);
  EXPECT_THAT(capture2.text(), HasSubstr("cannot write an image of size 4 x 0"));
  EXPECT_FALSE(fileExists(dir.path("z.png")));

  ImageContent grey(2u, 2u, "float", 3.0f);
  std::string badPath = dir.path("no/such/dir/g.png");
  ReportCapture capture3(true);
  EXPECT_EQ(grey.writePNG(badPath.c_str()), ERROR);
  EXPECT_EQ(capture3.text(), "Enable to open " + badPath + "\n");
  EXPECT_EQ(grey.getType(), 2);
  EXPECT_EQ(grey.bel, nullptr);
}

// write reports the same open failure for a grey and a colour image and leaves each at the type it
// had.
TEST(PnmWriter, UnwritablePathReportsAndKeepsTheImage) {
  ScratchDir dir;
  ImageContent grey(2u, 2u, "float", 3.0f);
  std::string badPath = dir.path("no/such/dir/g.pgm");
  ReportCapture capture(true);
  grey.write(badPath.c_str());
  EXPECT_EQ(capture.text(), "Enable to open " + badPath + "\n");
  EXPECT_EQ(grey.getType(), 2);
  auto colour = colourPattern(2, 2);
  ReportCapture capture2(true);
  colour->write(badPath.c_str());
  EXPECT_EQ(capture2.text(), "Enable to open " + badPath + "\n");
  EXPECT_EQ(colour->getType(), 5);
}

// /dev/full opens but fails every write for lack of space, so libpng's own error path runs.
// writePNG must return nonzero and report on both streams, and a second write to /dev/null must
// then succeed.
TEST(PngWriter, LibpngFailureIsReturnedAndReported) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The image is larger than the stdio buffer, so libpng's own write fails.
  auto img = colourPattern(200, 200);
  unsigned state = 1;  // noise, so that the compressed data exceed the stdio buffer
  for (uint i = 0; i < img->size(); i++) {
    state = state * 1103515245u + 12345u;
    // Uses bits 16 to 23 of the state, so the green plane looks random and does not compress
    // small.
    img->belg[0][i] = (unsigned char)(state >> 16);
  }
  ReportCapture errors(true);  // the inner capture takes the other lines
  ReportCapture others;
  const int status = img->writePNG("/dev/full");
  const std::string out = others.text(), err = errors.text();
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("setjmp error...  \n"), std::string::npos) << out;
  EXPECT_NE(err.find("error while writing /dev/full\n"), std::string::npos) << err;
  EXPECT_EQ(img->getType(), 5);  // the image is unchanged and can be written again
  EXPECT_EQ(img->writePNG("/dev/null"), 0);
}

// A 1 x 1 image compresses to less than the stdio buffer, so the failure only appears when the
// file is flushed at close. writePNG must still return ERROR and report it.
TEST(PngWriter, FailureAtCloseIsReported) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ImageContent tiny(1u, 1u, "uchar", 5.0f);
  ReportCapture capture(true);
  EXPECT_EQ(tiny.writePNG("/dev/full"), ERROR);
  EXPECT_EQ(capture.text(), "error while writing /dev/full\n");
}
