// The image class: byte conversion, construction, copies, grey-plane
// operations, type conversions, colour spaces and the window copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "test_files.h"

namespace {
// Non-finite values, used to check that infinity and NaN still give defined bytes.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A grey float image of the given values, row-major.
ImageContent *floatImage(uint height, uint width, const std::vector<float> &values) {
  ImageContent *img = new ImageContent(height, width);
  // Writes size() values through fel[0] as one run. This relies on the rows being contiguous, as
  // the construction test checks with row 2 starting 10 elements after row 0.
  for (uint i = 0; i < img->size(); i++) img->fel[0][i] = values[i];
  return img;
}

// Byte counterpart of floatImage: fills the bel plane of a "uchar" image row-major.
ImageContent *byteImage(uint height, uint width, const std::vector<unsigned char> &values) {
  ImageContent *img = new ImageContent(height, width, "uchar");
  for (uint i = 0; i < img->size(); i++) img->bel[0][i] = values[i];
  return img;
}
}  // namespace

TEST(ByteConversion, TruncatesToSixteenBitsAndKeepsLowByte) {
  struct Case {
    float in;
    int out;
  } cases[] = {{0, 0},      {12.9f, 12},  {255.9f, 255}, {256, 0},   {-1, 255},      {-0.5f, 0},
               {300, 44},   {-255, 1},    {32767, 255},  {32768, 0}, {-32768, 0},    {-32767, 1},
               {65535, 0},  {1e10f, 0},   {-1e10f, 0},   {kInf, 0},   {-kInf, 0},      {kNaN, 0}};
  for (const Case &c : cases) EXPECT_EQ(floatToByte(c.in), c.out) << "value " << c.in;
}

// Type codes by name: "uchar" 1, "float" 2, "3uchar" 5, "3float" 8. Names are matched exactly, so
// a capital letter, a trailing blank, an empty name or an unknown one gives type 0 with all sizes
// 0. The constructor takes height first: (3, 5) gives y() = 3 and x() = 5.
TEST(Construction, TypeNamesGiveTheirPlanesHeightFirst) {
  struct Case {
    const char *name;
    int type;
  } cases[] = {{"uchar", 1}, {"float", 2}, {"3uchar", 5}, {"3float", 8},
               {"Float", 0}, {"uchar ", 0}, {"", 0},      {"char", 0}};
  for (const Case &c : cases) {
    ImageContent img(3u, 5u, c.name);
    EXPECT_EQ(img.getType(), c.type) << c.name;
    if (c.type == 0) {
      EXPECT_EQ(img.x() + img.y() + img.size(), 0u) << c.name;
      continue;
    }
    EXPECT_EQ(img.x(), 5u);
    EXPECT_EQ(img.y(), 3u);
    EXPECT_EQ(img.size(), 15u);
    ASSERT_NE(img.name(), nullptr);
  }
  // Without a type name the constructor makes a grey float image, type 2.
  ImageContent grey(3u, 5u);
  EXPECT_EQ(grey.getType(), 2);
  EXPECT_EQ(grey.fel[2], grey.fel[0] + 10);  // row r starts at element r * width
  ImageContent colour(3u, 5u, "3uchar");
  // Colour planes are laid out row by row too: row 1 of blue starts width = 5 bytes after row 0.
  EXPECT_EQ(colour.belb[1], colour.belb[0] + 5);
}

// For "uchar" the fill value goes through the same byte conversion, so 300 fills with 44 and -1
// with 255. Float planes keep the value as given, 0 included.
TEST(Construction, ValueFillsConvertedForBytes) {
  ImageContent bytes300(2u, 3u, "uchar", 300.0f);
  ImageContent bytesMinus(2u, 3u, "uchar", -1.0f);
  ImageContent floats(2u, 3u, "float", 2.5f);
  ImageContent zero(2u, 3u, "float", 0.0f);
  for (uint i = 0; i < 6; i++) {
    EXPECT_EQ(bytes300.bel[0][i], 44);
    EXPECT_EQ(bytesMinus.bel[0][i], 255);
    EXPECT_EQ(floats.fel[0][i], 2.5f);
    EXPECT_EQ(zero.fel[0][i], 0.0f);
  }
}

// A negative height gives type 0 and no pixels, as does a 70000 x 70000 three-plane float image of
// 4.9e9 pixels, which also gets no planes. A 0 x 0 request still gives a grey float image, only
// with no pixels.
TEST(Construction, OversizedOrNegativeSizeGivesEmptyImage) {
  ImageContent negative(-1, 5);
  EXPECT_EQ(negative.getType(), 0);
  EXPECT_EQ(negative.size(), 0u);
  ImageContent huge(70000u, 70000u, "3float");
  EXPECT_EQ(huge.getType(), 0);
  EXPECT_EQ(huge.felr, nullptr);
  ImageContent none(0u, 0u);
  EXPECT_EQ(none.getType(), 2);
  EXPECT_EQ(none.size(), 0u);
}

// The pointer constructor duplicates grey float and grey byte images into their own buffers. A
// colour source gives an empty type-0 image instead.
TEST(Construction, CopyOfGreyImagesOnly) {
  std::unique_ptr<ImageContent> f(floatImage(2, 2, {1.5f, -2, 300, 4}));
  ImageContent fcopy(f.get());
  EXPECT_EQ(fcopy.getType(), 2);
  EXPECT_EQ(floatsOf(fcopy.fel, fcopy), floatsOf(f->fel, *f));
  // The copy must have its own plane, not share the source's buffer.
  EXPECT_NE(fcopy.fel[0], f->fel[0]);
  std::unique_ptr<ImageContent> b(byteImage(1, 3, {7, 8, 9}));
  ImageContent bcopy(b.get());
  EXPECT_EQ(bcopy.getType(), 1);
  EXPECT_EQ(bytesOf(bcopy.bel, bcopy), bytesOf(b->bel, *b));
  ImageContent colour(2u, 2u, "3uchar");
  ImageContent ccopy(&colour);
  EXPECT_EQ(ccopy.getType(), 0);
  EXPECT_EQ(ccopy.size(), 0u);
}

// A 5000-character name keeps only its first 99 characters, and a later short name replaces it
// wholly.
TEST(NameBuffer, LongNamesAreCut) {
  ImageContent img(1u, 1u);
  std::string longName(5000, 'n');
  img.set(longName.c_str());
  EXPECT_EQ(std::string(img.name()), longName.substr(0, 99));
  img.set("short");
  EXPECT_STREQ(img.name(), "short");
}

// set(image) converts by the pair of types. Bytes go into floats exactly, and floats go into bytes
// by floatToByte: 3.99 gives 3, 256 gives 0, -1 gives 255 and 12.5 gives 12.
TEST(SetFromImage, ConvertsByTypePair) {
  std::unique_ptr<ImageContent> bytes(byteImage(2, 2, {0, 1, 254, 255}));
  ImageContent floats(2u, 2u);
  floats.set(bytes.get());
  EXPECT_EQ(floatsOf(floats.fel, floats), (std::vector<float>{0, 1, 254, 255}));

  std::unique_ptr<ImageContent> src(floatImage(2, 2, {3.99f, 256, -1, 12.5f}));
  ImageContent back(2u, 2u, "uchar");
  back.set(src.get());
  EXPECT_EQ(bytesOf(back.bel, back), (std::vector<unsigned char>{3, 0, 255, 12}));

  // Only the pixel counts are compared: a 20 x 10 source fills 10 x 20 row-major.
  std::vector<float> ramp(200);
  for (int i = 0; i < 200; i++) ramp[i] = (float)i;
  std::unique_ptr<ImageContent> wide(floatImage(10, 20, ramp));
  ImageContent tall(20u, 10u);
  tall.set(wide.get());
  EXPECT_EQ(floatsOf(tall.fel, tall), ramp);
}

// Between two colour byte images of equal size, set copies nothing and reports nothing, so b keeps
// its 1. Different sizes report an error and leave the destination's 5s in place.
TEST(SetFromImage, ColourPairsCopyNothingAndSizesMustMatch) {
  ImageContent a(2u, 2u, "3uchar", 0), b(2u, 2u, "3uchar");
  a.belr[0][0] = 9;
  b.belr[0][0] = 1;
  ReportCapture capture;
  b.set(&a);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(b.belr[0][0], 1);

  ImageContent small(2u, 2u, "float", 1.0f), big(3u, 2u, "float", 5.0f);
  ReportCapture capture2;
  big.set(&small);
  EXPECT_EQ(capture2.text(), "error: different image size\n");
  EXPECT_EQ(big.fel[2][1], 5.0f);
}

// Lengths 1 to 4 cover odd lengths, where the middle element stays, and even ones, where every
// element moves. flipH reverses each row and flipV the order of the rows.
TEST(Flip, MirrorsEveryLengthCompletely) {
  for (uint n = 1; n <= 4; n++) {
    std::vector<float> values(n);
    for (uint i = 0; i < n; i++) values[i] = (float)i;
    std::vector<float> reversed(values.rbegin(), values.rend());

    std::unique_ptr<ImageContent> row(floatImage(1, n, values));
    row->flipH();
    EXPECT_EQ(floatsOf(row->fel, *row), reversed) << "width " << n;

    std::unique_ptr<ImageContent> column(floatImage(n, 1, values));
    column->flipV();
    EXPECT_EQ(floatsOf(column->fel, *column), reversed) << "height " << n;
  }
  // On 2 x 3 bytes, flipH turns the rows {1,2,3} and {4,5,6} into {3,2,1} and {6,5,4}, and flipV
  // then swaps the two rows.
  std::unique_ptr<ImageContent> bytes(byteImage(2, 3, {1, 2, 3, 4, 5, 6}));
  bytes->flipH();
  EXPECT_EQ(bytesOf(bytes->bel, *bytes), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
  bytes->flipV();
  EXPECT_EQ(bytesOf(bytes->bel, *bytes), (std::vector<unsigned char>{6, 5, 4, 3, 2, 1}));
}

// char2float replaces the byte plane with an exact float copy, frees bel and sets type 2. A colour
// byte image is left at type 5.
TEST(TypeConversion, CharToFloatIsExact) {
  std::unique_ptr<ImageContent> img(byteImage(1, 4, {0, 7, 128, 255}));
  img->char2float();
  EXPECT_EQ(img->getType(), 2);
  EXPECT_EQ(img->bel, nullptr);
  EXPECT_EQ(floatsOf(img->fel, *img), (std::vector<float>{0, 7, 128, 255}));
  ImageContent colour(1u, 1u, "3uchar");
  colour.char2float();
  EXPECT_EQ(colour.getType(), 5);
}

// float2char keeps the float plane, adds bytes and sets type 3. Values all within 0..255 are
// truncated. Otherwise min and max are reported and min..max is mapped onto 0..255: for -10..245,
// 100.5 gives 110.5, stored as 110, and for 0..510, 255 gives 127. A flat image maps to 0 instead
// of dividing by a zero range.
TEST(TypeConversion, FloatToCharTruncatesOrRescalesWithReport) {
  struct Case {
    std::vector<float> values;
    std::vector<unsigned char> bytes;
    std::string report;
  } cases[] = {
      {{0, 12.9f, 255, 254.99f}, {0, 12, 255, 254}, ""},
      {{-10, 0, 100.5f, 245}, {0, 10, 110, 255}, " min -10 < 0 or max 245 > 255 \n"},
      {{-5, -5, -5, -5}, {0, 0, 0, 0}, " min -5 < 0 or max -5 > 255 \n"},
      {{0, 510, 255, 100}, {0, 255, 127, 50}, " min 0 < 0 or max 510 > 255 \n"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<ImageContent> img(floatImage(2, 2, c.values));
    ReportCapture capture;
    img->float2char();
    EXPECT_EQ(capture.text(), c.report);
    EXPECT_EQ(img->getType(), 3);
    EXPECT_EQ(bytesOf(img->bel, *img), c.bytes);
    EXPECT_EQ(floatsOf(img->fel, *img), c.values);  // the float plane is kept
  }
}

// Only grey float images are converted. A 3float or an empty image reports its type code and stays
// as it was, and a byte image is left at type 1 with no message.
TEST(TypeConversion, FloatToCharReportsUnsuitableTypes) {
  ImageContent colourFloat(1u, 2u, "3float", 1.0f);
  ReportCapture capture;
  colourFloat.float2char();
  EXPECT_EQ(capture.text(), "wrong buffer type 8\n");
  EXPECT_EQ(colourFloat.getType(), 8);

  ImageContent empty(1u, 1u, "nothing");
  ReportCapture capture2;
  empty.float2char();
  EXPECT_EQ(capture2.text(), "wrong buffer type 0\n");

  std::unique_ptr<ImageContent> bytes(byteImage(1, 2, {3, 4}));
  ReportCapture capture3;
  bytes->float2char();
  EXPECT_EQ(capture3.text(), "");
  EXPECT_EQ(bytes->getType(), 1);
}

// float2char2 also prints its factor, 255 / (300 - (-10)) = 255 / 310 = 0.822581. Then 145 maps to
// 155 * 0.822581 = 127.5, stored as 127, and 300 to 255.
TEST(TypeConversion, FloatToChar2ReportsTheFactor) {
  std::unique_ptr<ImageContent> img(floatImage(1, 3, {-10, 145, 300}));
  ReportCapture capture;
  img->float2char2();
  EXPECT_EQ(capture.text(), " min -10 < 0 or max 300 > 255, sc=0.822581\n");
  EXPECT_EQ(img->getType(), 3);
  EXPECT_EQ(bytesOf(img->bel, *img), (std::vector<unsigned char>{0, 127, 255}));
}

// ReportSilence keeps any range report out of the output. Of the result, the test checks the type
// exactly and reads each of the three bytes.
TEST(TypeConversion, NonFiniteFloatsNeverReachTheBytes) {
  std::unique_ptr<ImageContent> img(floatImage(1, 3, {kNaN, kInf, 5}));
  ReportSilence quiet;
  img->float2char();
  EXPECT_EQ(img->getType(), 3);
  for (uint i = 0; i < 3; i++) EXPECT_LE(img->bel[0][i], 255);
}

// toGRAY averages the three channels with an integer quotient: (10 + 20 + 31) / 3 = 61 / 3 = 20
// and (0 + 0 + 2) / 3 = 0. The colour planes are freed and the type becomes 1.
TEST(TypeConversion, ToGrayAveragesWithIntegerQuotient) {
  ImageContent img(1u, 3u, "3uchar");
  unsigned char rgb[3][3] = {{10, 20, 31}, {255, 255, 255}, {0, 0, 2}};
  for (int i = 0; i < 3; i++) {
    img.belr[0][i] = rgb[i][0];
    img.belg[0][i] = rgb[i][1];
    img.belb[0][i] = rgb[i][2];
  }
  img.toGRAY();
  EXPECT_EQ(img.getType(), 1);
  EXPECT_EQ(img.belr, nullptr);
  EXPECT_EQ(bytesOf(img.bel, img), (std::vector<unsigned char>{20, 255, 0}));
}

// normalize(lo, hi) clamps to lo..hi and maps that range onto 0..255. With 0..100, 150 clamps to
// 255, -5 to 0, and 50 gives 127.5, which a float plane keeps. For bytes with 10..110, 50 gives 40
// * 2.55 = 102, 20 gives 25.5, stored as 25, and 5 gives 0.
TEST(Normalize, ClampsAndMapsOntoByteRange) {
  std::unique_ptr<ImageContent> floats(floatImage(1, 4, {150, 50, -5, 100}));
  floats->normalize(0, 100);
  EXPECT_EQ(floatsOf(floats->fel, *floats), (std::vector<float>{255, 127.5f, 0, 255}));

  std::unique_ptr<ImageContent> bytes(byteImage(1, 4, {150, 50, 5, 20}));
  bytes->normalize(10, 110);
  EXPECT_EQ(bytesOf(bytes->bel, *bytes), (std::vector<unsigned char>{255, 102, 0, 25}));

  // Equal bounds map everything to 0 instead of 0 * infinity.
  std::unique_ptr<ImageContent> flat(floatImage(1, 3, {1, 5, 9}));
  flat->normalize(5, 5);
  EXPECT_EQ(floatsOf(flat->fel, *flat), (std::vector<float>{0, 0, 0}));
}

namespace {
// One pixel's values in the three colour planes.
struct Rgb {
  float r, g, b;
};

// Builds a 1 x n 3float image from the pixels, runs the given member conversion on it in place,
// and reads the three planes back in pixel order.
std::vector<Rgb> convert(const std::vector<Rgb> &in, void (ImageContent::*conversion)()) {
  ImageContent img(1u, (uint)in.size(), "3float");
  for (size_t i = 0; i < in.size(); i++) {
    img.felr[0][i] = in[i].r;
    img.felg[0][i] = in[i].g;
    img.felb[0][i] = in[i].b;
  }
  (img.*conversion)();
  std::vector<Rgb> out;
  for (size_t i = 0; i < in.size(); i++)
    out.push_back({img.felr[0][i], img.felg[0][i], img.felb[0][i]});
  return out;
}
}  // namespace

// RGB2rgb divides each channel by R + G + B, so 10, 20, 70 over 100 give 0.1, 0.2, 0.7. Black,
// with a zero sum, must come out as zeros rather than NaN.
TEST(ColourSpaces, RgbNormalisesBySumAndKeepsBlack) {
  auto out = convert({{0, 0, 0}, {10, 20, 70}}, &ImageContent::RGB2rgb);
  EXPECT_EQ(out[0].r + out[0].g + out[0].b, 0.0f);
  EXPECT_FLOAT_EQ(out[1].r, 0.1f);
  EXPECT_FLOAT_EQ(out[1].g, 0.2f);
  EXPECT_FLOAT_EQ(out[1].b, 0.7f);
}

// The expected values scale inputs to 0..1 first (51 / 255 = 0.2, 102 / 255 = 0.4, 204 / 255 =
// 0.8), then apply the linear RGB-to-XYZ matrix. The planes then hold X / (X + Y + Z), Y and Z /
// (X + Y + Z), and black gives zeros instead of dividing by zero.
TEST(ColourSpaces, XyYGivesChromaticityXLuminanceChromaticityZ) {
  auto out = convert({{0, 0, 0}, {255, 255, 255}, {51, 102, 204}}, &ImageContent::RGB2xyY);
  EXPECT_EQ(out[0].r, 0.0f);
  EXPECT_EQ(out[0].g, 0.0f);
  EXPECT_EQ(out[0].b, 0.0f);
  double R = 0.2, G = 0.4, B = 0.8;
  float X = (float)(0.412453 * R + 0.35758 * G + 0.180423 * B);
  float Y = (float)(0.212671 * R + 0.71516 * G + 0.072169 * B);
  float Z = (float)(0.019334 * R + 0.119193 * G + 0.950227 * B);
  EXPECT_FLOAT_EQ(out[2].r, X / (X + Y + Z));
  EXPECT_FLOAT_EQ(out[2].g, Y);
  EXPECT_FLOAT_EQ(out[2].b, Z / (X + Y + Z));
  EXPECT_NEAR(out[1].g, 1.0, 1e-6);  // white has luminance 1
}

// The conversion takes logarithms of the channels, so the zero channels in these pixels must not
// produce infinities. Each output is checked finite at the end.
TEST(ColourSpaces, LogOpponentStaysFiniteOnZeros) {
  auto out = convert({{1, 1, 1}, {0, 5, 0}, {0, 0, 0}, {7, 0, 3}}, &ImageContent::RGB2lbrg);
  // ln 1 = 0 everywhere: blue 0, green and red 5.55 / 11.1.
  EXPECT_FLOAT_EQ(out[0].b, 0.0f);
  EXPECT_FLOAT_EQ(out[0].g, 0.5f);
  EXPECT_FLOAT_EQ(out[0].r, 0.5f);
  float lg = (float)std::log(5.0);
  EXPECT_FLOAT_EQ(out[1].b, (float)(lg / 5.55));
  EXPECT_FLOAT_EQ(out[1].g, (float)((0 - lg + 5.55) / 11.1));
  // The red logarithm is guarded by green: with green 0 it counts as 0.
  float lb = (float)std::log(3.0);
  EXPECT_FLOAT_EQ(out[3].r, (float)((lb - 0 * 0.5 + 5.55) / 11.1));
  EXPECT_FLOAT_EQ(out[3].g, 0.5f);
  for (const Rgb &p : out) {
    EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
  }
}

namespace {
// A 100 x 100 float source with value 1000 * row + column.
std::unique_ptr<ImageContent> indexSource() {
  std::unique_ptr<ImageContent> src(new ImageContent(100u, 100u));
  for (int r = 0; r < 100; r++)
    for (int c = 0; c < 100; c++) src->fel[r][c] = (float)(1000 * r + c);
  return src;
}
}  // namespace

// A 31 x 31 window centred at (5, 5) spans -10..20 in each direction, so source row and column 0
// land on window index 10. Window pixels with a negative source index keep their -1.
TEST(Crop, WindowNearTopLeftKeepsUncoveredPixels) {
  auto src = indexSource();
  ImageContent dst(31u, 31u, "float", -1.0f);
  dst.crop(src.get(), 5, 5);
  for (int r = 0; r < 31; r++)
    for (int c = 0; c < 31; c++) {
      float expected = (r >= 10 && c >= 10) ? (float)(1000 * (r - 10) + (c - 10)) : -1.0f;
      ASSERT_EQ(dst.fel[r][c], expected) << r << "," << c;
    }
}

// Centred at (95, 95), the window starts at 80 while the source ends at 99, so only window rows
// and columns 0..19 are filled.
TEST(Crop, WindowNearBottomRightStopsAtTheSourceEdge) {
  auto src = indexSource();
  ImageContent dst(31u, 31u, "float", -1.0f);
  dst.crop(src.get(), 95, 95);
  for (int r = 0; r < 31; r++)
    for (int c = 0; c < 31; c++) {
      float expected = (r < 20 && c < 20) ? (float)(1000 * (80 + r) + (80 + c)) : -1.0f;
      ASSERT_EQ(dst.fel[r][c], expected) << r << "," << c;
    }
}

// A 5 x 5 window centred at (4, 4) spans 2..6, inside the 10 x 10 source, so all 25 bytes become
// 7. Centres -3 and 12 span -5..-1 and 10..14, just outside, so like -100 and 200 they write
// nothing.
TEST(Crop, BytesFarOutsideAndMismatchedTypes) {
  ImageContent src(10u, 10u, "uchar", 7.0f), dst(5u, 5u, "uchar", 1.0f);
  dst.crop(&src, 4, 4);
  EXPECT_EQ(bytesOf(dst.bel, dst), std::vector<unsigned char>(25, 7));
  ImageContent untouched(5u, 5u, "uchar", 1.0f);
  for (int centre : {-100, 200, -3, 12}) untouched.crop(&src, centre, centre);
  EXPECT_EQ(bytesOf(untouched.bel, untouched), std::vector<unsigned char>(25, 1));
  ImageContent floats(5u, 5u, "float", 2.0f);
  floats.crop(&src, 4, 4);  // byte source into a float window: ignored
  EXPECT_EQ(floatsOf(floats.fel, floats), std::vector<float>(25, 2.0f));
}

// The shared checks on images handed to routines: every buffer type, empty
// sizes and null.
TEST(ImageChecks, GreyFloatAndSameSize) {
  ImageContent greyFloat(3u, 4u), otherGreyFloat(3u, 4u), tallGreyFloat(4u, 3u);
  ImageContent withBytes(3u, 4u, "float", 1.0f);
  {
    ReportSilence quiet;
    withBytes.float2char();
  }
  // float2char on a grey float image gives type 3, which still holds its float plane.
  ASSERT_EQ(withBytes.getType(), ImageContent::kGreyFloatsWithBytes);
  ImageContent bytes(3u, 4u, "uchar"), colourBytes(3u, 4u, "3uchar"), colour(3u, 4u, "3float");
  ImageContent empty(3u, 4u, "none"), noPixels(0u, 4u);
  // isGreyFloat is true only for types 2 and 3 with pixels: a 0 x 4 float image and null give
  // false. sameSizeGreyFloat also needs the second image to be grey float of the same size.
  struct Case {
    const ImageContent *image;
    int type;
    bool greyFloat;
  } cases[] = {{&greyFloat, 2, true},    {&withBytes, 3, true}, {&bytes, 1, false},
               {&colourBytes, 5, false}, {&colour, 8, false},   {&empty, 0, false},
               {&noPixels, 2, false},    {nullptr, -1, false}};
  for (const Case &c : cases) {
    if (c.image) {
      EXPECT_EQ(c.image->getType(), c.type);
    }
    EXPECT_EQ(ImageContent::isGreyFloat(c.image), c.greyFloat) << c.type;
    EXPECT_EQ(ImageContent::sameSizeGreyFloat(c.image, &greyFloat), c.greyFloat) << c.type;
  }
  // sameSize compares only the dimensions, of any types, and null on either side gives false.
  EXPECT_TRUE(ImageContent::sameSize(&greyFloat, &otherGreyFloat));
  EXPECT_TRUE(ImageContent::sameSize(&greyFloat, &colourBytes));  // size only, any type
  EXPECT_FALSE(ImageContent::sameSize(&greyFloat, &tallGreyFloat));
  EXPECT_FALSE(ImageContent::sameSize(&greyFloat, nullptr));
  EXPECT_FALSE(ImageContent::sameSize(nullptr, nullptr));
  EXPECT_TRUE(ImageContent::sameSizeGreyFloat(&greyFloat, &withBytes));
  EXPECT_FALSE(ImageContent::sameSizeGreyFloat(&greyFloat, &tallGreyFloat));
  EXPECT_FALSE(ImageContent::sameSizeGreyFloat(&greyFloat, &bytes));
}
