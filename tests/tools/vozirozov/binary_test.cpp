// Binary feature files and single binary records of vozirozov.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "tools/vozirozov/binaryFeatures.h"

namespace {

// Every scratch file gets a "vozi_binary_" prefix under the test temporary directory, so the names
// used here stay apart from those of other suites.
std::string tempPath(const char *name) {
  return std::string(::testing::TempDir()) + "vozi_binary_" + name;
}

// Reads the whole file as raw bytes through stream-buffer iterators; a file that cannot be opened
// yields an empty vector rather than an error.
std::vector<unsigned char> fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
}

// Writes the bytes verbatim, and an empty vector leaves a zero-length file; the damaged-file cases
// use this to build each broken input.
void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Little-endian bytes of one word, built by hand.
void appendInt(std::vector<unsigned char> &b, uint32_t u) {
  // Least significant byte first, so appendInt(b, 128) appends 80 00 00 00 in hex and appendInt(b,
  // 1) appends 01 00 00 00.
  b.push_back(u & 0xff);
  b.push_back((u >> 8) & 0xff);
  b.push_back((u >> 16) & 0xff);
  b.push_back(u >> 24);
}
// memcpy moves the float's bits into the word without numeric conversion, so -0.125f is written as
// its exact pattern and the saved file can be compared byte for byte.
void appendFloat(std::vector<unsigned char> &b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  appendInt(b, u);
}

// Gives every stored field its own value, so a field written to the wrong slot changes the bytes;
// the vector holds i * 0.5, which makes element 127 equal 63.5. The caller owns the returned
// record and frees it with deleteCorners2 or delete.
VoziRecord *sampleRecord(int n) {
  VoziRecord *r = new VoziRecord(10.5f, 20.25f, 3.5f, 999);
  r->angle = 0.75f;
  r->point_type = 2;
  r->spareC = 0.5f;
  r->extraType = 16;
  r->laplacian = -4;
  r->extremum_type = -1;
  r->mi11 = 1.5f;
  r->mi12 = 0.25f;
  r->mi21 = 0.25f;
  r->mi22 = 0.75f;
  r->eigenRatio = 0.5f;
  r->shapeAngle = -0.125f;
  r->allocVec(n);
  for (int i = 0; i < n; i++) r->vec[i] = (float)i * 0.5f;
  return r;
}

TEST(BinaryFeatures, OneRecordOf128ValuesIsTheHandBuiltLittleEndianFile) {
  // The file is two header words, the dimension and then the record count, followed for each
  // record by 16 field words and the vector, all little-endian: 4 * (2 + 16 + 128) = 584 bytes.
  VoziList list = {sampleRecord(128)};
  const std::string path = tempPath("one");
  {
    ReportCapture capture;
    ASSERT_TRUE(saveFeatures(list, path.c_str()));
    EXPECT_EQ(capture.text(), "Saving 1 features in " + path + "... done\n");
  }
  std::vector<unsigned char> expected;
  appendInt(expected, 128);
  appendInt(expected, 1);
  // Saved field order: x, y, the fourth constructor argument (999), the scale, angle, point type,
  // spareC, extraType, laplacian, extremum type, the four mi entries, eigenRatio and shapeAngle;
  // integer fields are stored as floats, so 2 becomes 2.0f and -4 becomes -4.0f.
  for (float v : {10.5f, 20.25f, 999.0f, 3.5f, 0.75f, 2.0f, 0.5f, 16.0f, -4.0f, -1.0f, 1.5f, 0.25f,
                  0.25f, 0.75f, 0.5f, -0.125f})
    appendFloat(expected, v);
  for (int i = 0; i < 128; i++) appendFloat(expected, (float)i * 0.5f);
  std::vector<unsigned char> bytes = fileBytes(path);
  EXPECT_EQ(bytes.size(), 584u);
  EXPECT_EQ(bytes, expected);

  VoziList back;
  {
    ReportCapture capture;
    ASSERT_TRUE(loadFeatures(path.c_str(), back));
    EXPECT_EQ(capture.text(), "Loading features from " + path + "... 1 done\n");
  }
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->extremum_type, -1);
  EXPECT_EQ(back[0]->extraType, 16);
  EXPECT_EQ(back[0]->shapeAngle, -0.125f);
  EXPECT_EQ(back[0]->spareC, 0.5f);
  EXPECT_EQ(back[0]->vec[127], 63.5f);
  deleteCorners2(back);
  deleteCorners2(list);
  std::remove(path.c_str());
}

TEST(BinaryFeatures, ShorterRecordsArePaddedAndLongerOnesCutToTheFirstDimension) {
  // The first record fixes the file dimension at 3; the one-value record is padded with zeros and
  // the five-value record loses its last two values.
  VoziList list = {sampleRecord(3), sampleRecord(1), sampleRecord(5)};
  const std::string path = tempPath("pad");
  ReportSilence quiet;
  ASSERT_TRUE(saveFeatures(list, path.c_str()));
  // 8 header bytes plus 3 records of 16 fields and 3 values at 4 bytes each: 8 + 228 = 236.
  EXPECT_EQ(fileBytes(path).size(), 8u + 3 * 4 * (16 + 3));
  VoziList back;
  ASSERT_TRUE(loadFeatures(path.c_str(), back));
  ASSERT_EQ(back.size(), 3u);
  for (VoziRecord *r : back) ASSERT_EQ(r->size, 3);
  EXPECT_EQ(back[1]->vec[1], 0.0f);
  EXPECT_EQ(back[1]->vec[2], 0.0f);
  // The five-value record keeps its first three values, and vec[2] was 2 * 0.5 = 1.0.
  EXPECT_EQ(back[2]->vec[2], 1.0f);
  // Fields the file does not carry come back with their defaults.
  EXPECT_EQ(back[0]->eigenValue, 1.0f);
  EXPECT_EQ(back[0]->nbf, 1);
  deleteCorners2(back);
  deleteCorners2(list);
  std::remove(path.c_str());
}

TEST(BinaryFeatures, EmptyListsAndNonFiniteRecordsAreNotSaved) {
  const std::string path = tempPath("empty");
  // A file left from an earlier run would decide the check below wrongly, so it is removed first.
  std::remove(path.c_str());
  VoziList empty;
  {
    ReportCapture capture;
    EXPECT_FALSE(saveFeatures(empty, path.c_str()));
    EXPECT_NE(capture.text().find("error saving features  \n"), std::string::npos);
  }
  std::ifstream none(path);
  EXPECT_FALSE(none.good());

  VoziList list = {sampleRecord(2), sampleRecord(2)};
  // A record with a non-finite value is dropped on save, so the file and the list loaded from it
  // hold only the finite record.
  list[0]->vec[1] = INFINITY;
  ReportSilence quiet;
  ASSERT_TRUE(saveFeatures(list, path.c_str()));
  VoziList back;
  ASSERT_TRUE(loadFeatures(path.c_str(), back));
  EXPECT_EQ(back.size(), 1u);
  deleteCorners2(back);
  deleteCorners2(list);
  std::remove(path.c_str());
}

TEST(BinaryFeatures, DamagedFilesAreRefusedAndTheListStaysUnchanged) {
  VoziList list = {sampleRecord(2)};
  const std::string path = tempPath("good");
  {
    ReportSilence quiet;
    ASSERT_TRUE(saveFeatures(list, path.c_str()));
  }
  const std::vector<unsigned char> good = fileBytes(path);
  // Copies the good file and replaces the 4-byte word at that index, little-endian; word 0 is the
  // dimension, word 1 the count, and record fields start at word 2, so 2 + 5 is the point type and
  // 2 + 9 the extremum type.
  auto withWord = [&](size_t word, uint32_t value) {
    std::vector<unsigned char> b = good;
    for (int k = 0; k < 4; k++) b[4 * word + k] = (unsigned char)(value >> (8 * k));
    return b;
  };
  uint32_t nanWord = 0x7fc00000;
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 1)},
      {"trailing bytes", [&] { auto b = good; b.push_back(0); return b; }()},
      {"negative dimension", withWord(0, (uint32_t)-2)},
      {"negative count", withWord(1, (uint32_t)-1)},
      {"huge dimension", withWord(0, 0x7fffffff)},
      {"huge count", withWord(1, 0x7fffffff)},
      {"NaN point type", withWord(2 + 5, nanWord)},
      {"extremum type beyond int", withWord(2 + 9, 0x4f800000)},  // 2^32
  };
  const std::string bad = tempPath("bad");
  for (const Case &c : cases) {
    writeBytes(bad, c.bytes);
    // Each load starts from a list holding one record; the failed load must report an error and
    // leave that record as the only entry, so it neither clears the list nor appends partial
    // records.
    VoziList back = {sampleRecord(1)};
    ReportCapture capture;
    EXPECT_FALSE(loadFeatures(bad.c_str(), back)) << c.what;
    EXPECT_EQ(back.size(), 1u) << c.what;
    EXPECT_NE(capture.text().find("error"), std::string::npos) << c.what;
    deleteCorners2(back);
  }
  VoziList back;
  ReportSilence quiet;
  // A file that does not exist also fails and leaves the empty list empty.
  EXPECT_FALSE(loadFeatures(tempPath("missing").c_str(), back));
  EXPECT_TRUE(back.empty());
  deleteCorners2(list);
  std::remove(path.c_str());
  std::remove(bad.c_str());
}

TEST(BinaryRecord, ReadAfterWriteRestoresEveryStoredField) {
  VoziRecord *r = sampleRecord(4);
  r->spareA = 1.5f;
  r->spareB = -2.5f;
  r->spareInt = 42;
  r->spareD = 9;  // not stored
  // writeBinary needs room for 19 header words plus the 4 values; it returns the word count, 23,
  // and writes 4 * 23 = 92 bytes.
  std::vector<float> buffer(19 + 4);
  std::stringstream stream;
  EXPECT_EQ(r->writeBinary(stream, buffer.data(), buffer.size()), 23);
  EXPECT_EQ(stream.str().size(), 4u * 23);
  // Word 10 of the single-record form is the point type.
  EXPECT_EQ(getFloatWord((const unsigned char *)stream.str().data() + 40), 2.0f);
  VoziRecord back;
  std::vector<float> readBuffer(23);
  ASSERT_TRUE(back.readBinary(stream, 4, readBuffer.data(), readBuffer.size()));
  EXPECT_EQ(back.x, r->x);
  EXPECT_EQ(back.cornerScale, r->cornerScale);
  EXPECT_EQ(back.spareA, 1.5f);
  EXPECT_EQ(back.spareB, -2.5f);
  EXPECT_EQ(back.spareC, 0.5f);
  EXPECT_EQ(back.spareInt, 42);
  // spareD was set to 9, but the single-record form does not carry it, so it reads back as 0.
  EXPECT_EQ(back.spareD, 0.0f);
  EXPECT_EQ(back.point_type, 2);
  EXPECT_EQ(back.extraType, 16);
  EXPECT_EQ(back.extremum_type, -1);
  EXPECT_EQ(back.mi12, 0.25f);
  EXPECT_EQ(back.eigenRatio, 0.5f);
  EXPECT_EQ(back.shapeAngle, -0.125f);
  ASSERT_EQ(back.size, 4);
  EXPECT_EQ(back.vec[3], 1.5f);
  delete r;
}

TEST(BinaryRecord, ShortBuffersAndShortReadsFail) {
  VoziRecord *r = sampleRecord(4);
  // 22 floats are one short of the 19 + 4 words the record needs, so writeBinary returns -1 before
  // writing anything.
  std::vector<float> buffer(22);
  std::stringstream stream;
  EXPECT_EQ(r->writeBinary(stream, buffer.data(), buffer.size()), -1);
  EXPECT_TRUE(stream.str().empty());
  buffer.resize(23);
  ASSERT_EQ(r->writeBinary(stream, buffer.data(), buffer.size()), 23);
  std::string bytes = stream.str();
  // Dropping the last two bytes cuts the final word in half, and the read must notice.
  std::istringstream shortStream(bytes.substr(0, bytes.size() - 2));
  VoziRecord back;
  EXPECT_FALSE(back.readBinary(shortStream, 4, buffer.data(), buffer.size()));
  std::istringstream full(bytes);
  // Even with the whole stream, a 22-float buffer is too small and the read fails.
  EXPECT_FALSE(back.readBinary(full, 4, buffer.data(), 22));
  // After both failed reads the record still has its defaults, so a failed read leaves no partly
  // filled fields.
  EXPECT_EQ(back.x, 0.0f);
  EXPECT_EQ(back.size, 0);
  delete r;
}

}  // namespace
