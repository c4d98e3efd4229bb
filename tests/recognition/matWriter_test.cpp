/*
 * Tests the MAT-file writer byte by byte, then through scipy's reader. The byte tests check the
 * 128-byte header and the exact element layout of a 1x1 int32 and a 2x3 single matrix. Other tests
 * cover the array class chosen per data type and the report when the file cannot be created. The
 * last two check that ResultFiles::savePFigPGndMatlab writes each mask cropped, with one-based
 * offsets. Each writer lives in an inner block and is destroyed before its file is read back.
 */
#include "recognition/matWriter.h"

#include "ImageContent/report.h"
#include "recognition/resultFiles.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A level-5 MAT-file header is 116 bytes of text, 8 bytes of subsystem offset, 2 of version and 2
// of endian mark, so every matrix starts at byte 128.
const size_t kHeader = 128;

// Builds the little-endian bytes of v; 14, for example, gives 0e 00 00 00.
std::string le32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                     static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff)};
}

std::string le32s(std::initializer_list<int32_t> values) {
  std::string s;
  for (int32_t v : values) s += le32(v);
  return s;
}

// Copies the float's bits unchanged, so 1.0f (0x3f800000) becomes 00 00 80 3f.
std::string leFloat(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return le32(static_cast<int32_t>(u));
}

TEST(MATWriter, HeaderIsTextZeroBlanksVersionAndEndianMark) {
  const std::string path = scratchDir() + "/h.mat";
  { MATWriter w(path.c_str(), "VSM pfig/pgnd masks"); }
  const std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), kHeader);
  EXPECT_EQ(bytes.substr(0, 40), "MATLAB 5.0 MAT-file, VSM pfig/pgnd masks");
  EXPECT_EQ(bytes[40], '\0');
  // The prefix (21 chars) plus this text (19) fill bytes 0 to 39, with the zero at 40, so bytes 41
  // to 123 are spaces.
  EXPECT_EQ(bytes.substr(41, 83), std::string(83, ' '));
  EXPECT_EQ(bytes.substr(124, 4), std::string("\x00\x01IM", 4));
}

TEST(MATWriter, LongHeaderTextIsCutSoTheZeroByteStays) {
  const std::string path = scratchDir() + "/h.mat";
  const std::string text(150, 'x');
  { MATWriter w(path.c_str(), text.c_str()); }
  const std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), kHeader);
  // The 21-byte prefix plus 102 x's reach byte 122, so the text is cut to keep the zero at 123
  // before the version and endian bytes.
  EXPECT_EQ(bytes.substr(21, 102), std::string(102, 'x'));
  EXPECT_EQ(bytes[123], '\0');
  EXPECT_EQ(bytes.substr(124, 4), std::string("\x00\x01IM", 4));
}

TEST(MATWriter, OneByOneIntegerTakes72Bytes) {
  const std::string path = scratchDir() + "/v.mat";
  {
    MATWriter w(path.c_str(), "t");
    const int32_t six = 6;
    w.writeMatrix("pfig_xmn", MATWriter::miINT32, 1, 1, &six);
  }
  const std::string v = readFile(path).substr(kHeader);
  // The miMATRIX tag (14) is followed by the flags (miUINT32, class 12 = int32), the dimensions
  // (miINT32, 1x1) and the name (miINT8, exactly 8 bytes). The int32 data comes last: 4 bytes
  // padded to 8. That gives 8 + 4 x 16 = 72 bytes.
  const std::string expected = le32s({14, 64, 6, 8, 12, 0, 5, 8, 1, 1, 1, 8}) + "pfig_xmn" +
                               le32s({5, 4, 6, 0});
  ASSERT_EQ(v.size(), 72u);
  EXPECT_EQ(v, expected);
}

TEST(MATWriter, TwoByThreeSingleMatrixTakes88BytesColumnByColumn) {
  const std::string path = scratchDir() + "/v.mat";
  // Column-major: column 0 = (1, 2), column 1 = (3, 4), column 2 = (5, 6).
  const float values[6] = {1, 2, 3, 4, 5, 6};
  {
    MATWriter w(path.c_str(), "t");
    w.writeMatrix("pfig", MATWriter::miSINGLE, 2, 3, values);
  }
  const std::string v = readFile(path).substr(kHeader);
  // Class 7 is single. The 4-byte name is padded with zeros to 8, and the miSINGLE data holds 6 x
  // 4 = 24 bytes, which needs no padding, giving 88 bytes.
  std::string expected = le32s({14, 80, 6, 8, 7, 0, 5, 8, 2, 3, 1, 4}) + "pfig" +
                         std::string(4, '\0') + le32s({7, 24});
  for (float f : values) expected += leFloat(f);
  ASSERT_EQ(v.size(), 88u);
  EXPECT_EQ(v, expected);
}

TEST(MATWriter, ArrayClassPerDataType) {
  const struct {
    int type, cls;
  } table[] = {{1, 8}, {2, 9}, {3, 10}, {4, 11}, {5, 12}, {6, 13}, {7, 7}, {9, 6}};
  for (const auto &row : table) EXPECT_EQ(MATWriter::getMatrixClass(row.type), row.cls) << row.type;
  for (int unsupported : {8, 0, 14}) {
    ReportCapture capture(true);
    EXPECT_EQ(MATWriter::getMatrixClass(unsupported), 6);
    EXPECT_EQ(capture.text(), "Matrix type not supported in this implementation!\n");
  }
}

TEST(MATWriter, FileThatCannotBeCreatedIsReportedAndWritesAreSkipped) {
  const std::string path = scratchDir() + "/missing/v.mat";
  // The directory does not exist, so opening fails, the report names the path, and the later
  // writeMatrix leaves no file behind.
  ReportCapture capture(true);
  {
    MATWriter w(path.c_str(), "t");
    EXPECT_FALSE(w.isOpen());
    const int32_t one = 1;
    w.writeMatrix("a", MATWriter::miINT32, 1, 1, &one);
  }
  EXPECT_NE(capture.text().find(path), std::string::npos);
  EXPECT_FALSE(fileExists(path));
}

// scipy's reader is the independent check that the files are valid MAT-files.
std::string loadWithScipy(const std::string &path) {
  const std::string script =
      "import sys, scipy.io\n"
      "m = scipy.io.loadmat(sys.argv[1])\n"
      "print(m['__header__'].decode())\n"
      "for k in sorted(x for x in m if not x.startswith('__')):\n"
      "    a = m[k]\n"
      "    print(k, a.dtype, a.shape, a.tolist())\n";
  // The script is written beside the MAT-file. Its error stream is merged into the output, so a
  // failed load shows up in the compared text.
  const std::string scriptPath = writeFile(path.substr(0, path.rfind('/')), "load.py", script);
  return commandOutput("/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1");
}

TEST(MATWriter, ScipyReadsMasksOffsetsEmptyMaskAndLongHeader) {
  const std::string dir = scratchDir();
  const std::string path = dir + "/obj1.mat";
  // Figure mask: values above 0 in columns 2..4 of rows 1..2.
  GrayImage pfig(6, 4, 0.0f);
  pfig(2, 1) = 0.5f;
  pfig(4, 1) = 0.25f;
  pfig(3, 2) = 1.0f;
  GrayImage pgnd(6, 4, 0.0f); // nothing above 0: an empty mask
  ASSERT_TRUE(ResultFiles::savePFigPGndMatlab(pfig, pgnd, path));
  // pfig is cut to the box of values above 0, columns 2 to 4 and rows 1 to 2: 2x3, with one-based
  // offsets x 3 and y 2. The empty pgnd gives 0x0 with offsets 0.
  EXPECT_EQ(loadWithScipy(path),
            "MATLAB 5.0 MAT-file, VSM pfig/pgnd masks\n"
            "pfig float32 (2, 3) [[0.5, 0.0, 0.25], [0.0, 1.0, 0.0]]\n"
            "pfig_xmn int32 (1, 1) [[3]]\n"
            "pfig_ymn int32 (1, 1) [[2]]\n"
            "pgnd float32 (0, 0) []\n"
            "pgnd_xmn int32 (1, 1) [[0]]\n"
            "pgnd_ymn int32 (1, 1) [[0]]\n");

  const std::string longPath = dir + "/long.mat";
  {
    MATWriter w(longPath.c_str(), std::string(150, 'y').c_str());
    const int32_t one = 1;
    w.writeMatrix("one", MATWriter::miINT32, 1, 1, &one);
  }
  const std::string out = loadWithScipy(longPath);
  EXPECT_EQ(out.substr(0, 21), "MATLAB 5.0 MAT-file, ");
  EXPECT_NE(out.find("one int32 (1, 1) [[1]]"), std::string::npos) << out;
}

TEST(MATWriter, SingleValueMaskGivesOneByOneWithOneBasedOffsets) {
  const std::string path = scratchDir() + "/obj.mat";
  GrayImage pfig(10, 10, 0.0f);
  // A single value at x 5, y 7 gives a 1x1 matrix with one-based offsets 6 and 8. The same image
  // serves as both masks.
  pfig(5, 7) = 0.75f;
  ASSERT_TRUE(ResultFiles::savePFigPGndMatlab(pfig, pfig, path));
  const std::string out = loadWithScipy(path);
  EXPECT_NE(out.find("pfig float32 (1, 1) [[0.75]]\npfig_xmn int32 (1, 1) [[6]]\n"
                     "pfig_ymn int32 (1, 1) [[8]]\n"),
            std::string::npos)
      << out;
}

} // namespace
