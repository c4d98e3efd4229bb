/*
 * Tests the result-file helpers of recognition. They cover the box of values above a threshold,
 * writing and reading the gzip-compressed ASCII image format, and the vector and matrix readers
 * that refuse bad counts. They also cover the score and UIUC text records, the names and saving of
 * a view pair, grey PNGs and the image-choosing dialog. File tests work in a scratchDir, and tests
 * of failures capture the report text with ReportCapture, either comparing it word for word or
 * searching it for the file's path.
 */
#include "recognition/resultFiles.h"

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <QImage>
#include <sstream>
#include <unistd.h>

namespace {

// findMinMax takes the row count before the column count, with data stored row after row (index
// row * 6 + column); x is the column and y the row. The values above 0 sit at (row 1, column 4)
// and (row 3, column 2), and the -1 is not above, so x runs 2..4 and y 1..3.
TEST(FindMinMax, BoxOfValuesAboveThreshold) {
  std::vector<float> data(4 * 6, 0.0f); // 4 rows, 6 columns
  data[1 * 6 + 4] = 1;
  data[3 * 6 + 2] = 0.5f;
  data[2 * 6 + 5] = -1; // not above 0
  int xmin, ymin, xmax, ymax;
  findMinMax(4, 6, data, 0.0f, xmin, ymin, xmax, ymax);
  EXPECT_EQ(std::vector<int>({xmin, ymin, xmax, ymax}), std::vector<int>({2, 1, 4, 3}));

  // A single value above the threshold gives a box whose minimum and maximum corners coincide.
  std::vector<float> one(10 * 10, 0.0f);
  one[7 * 10 + 5] = 0.1f; // x 5, y 7
  findMinMax(10, 10, one, 0.0f, xmin, ymin, xmax, ymax);
  EXPECT_EQ(std::vector<int>({xmin, ymin, xmax, ymax}), std::vector<int>({5, 7, 5, 7}));

  // Nothing above: the start values, an empty box.
  findMinMax(4, 6, std::vector<float>(24, 0.0f), 0.0f, xmin, ymin, xmax, ymax);
  // Here the start values are 5 and 3, one less than the 6 columns and 4 rows, with both maxima 0,
  // so each minimum exceeds its maximum.
  EXPECT_EQ(std::vector<int>({xmin, ymin, xmax, ymax}), std::vector<int>({5, 3, 0, 0}));
}

// GrayImage(2, 3) is 2 wide and 3 high and is indexed (x, y). The text holds the width, the
// height, then one line per row with a space after each value. Unset entries stay 0, and the
// default stream precision turns 1234567 into 1.23457e+06. Only the name with .gz appended exists
// afterwards.
TEST(SaveImageAscii, WritesOnlyTheCompressedFile) {
  const std::string dir = scratchDir();
  GrayImage img(2, 3, 0.0f);
  img(0, 0) = 1.5f;
  img(1, 0) = -2;
  img(0, 1) = 0.125f;
  img(1, 2) = 1234567.0f;
  ASSERT_TRUE(ResultFiles::saveImageAscii(img, dir + "/m.tab"));
  EXPECT_FALSE(fileExists(dir + "/m.tab"));
  ASSERT_TRUE(fileExists(dir + "/m.tab.gz"));
  EXPECT_EQ(commandOutput("gzip -dc '" + dir + "/m.tab.gz'"),
            "2\n3\n1.5 -2 \n0.125 0 \n0 1.23457e+06 \n");
}

// A relative name starting with '-' must still be written as a file in the working directory. The
// directory is restored before any EXPECT, so later tests run from the original place whatever ok
// holds.
TEST(SaveImageAscii, NameStartingWithDashInTheWorkingDirectory) {
  const std::string dir = scratchDir();
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const bool ok = ResultFiles::saveImageAscii(GrayImage(1, 1, 7.0f), "-x.tab");
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(fileExists(dir + "/-x.tab"));
  // The "--" keeps this check's own gzip from reading the name as an option.
  EXPECT_EQ(commandOutput("gzip -dc -- '" + dir + "/-x.tab.gz'"), "1\n1\n7 \n");
}

// The parent directory "missing" does not exist, so opening fails; both messages name the path
// with the .gz the writer appends.
TEST(SaveImageAscii, UnwritablePlaceIsReported) {
  const std::string path = scratchDir() + "/missing/m.tab";
  ReportCapture capture(true);
  EXPECT_FALSE(ResultFiles::saveImageAscii(GrayImage(2, 2, 1.0f), path));
  // The output frame names the file it could not open, then the writer says so.
  EXPECT_EQ(capture.text(), "error opening " + path + ".gz\nERROR: Couldn't open file " + path +
                                ".gz!\n");
}

// The header gives width 3 and height 2, but only four values follow; the last two entries of the
// row-major data stay 0.
TEST(LoadImageAscii, ReadsRowsAndLeavesMissingValuesZero) {
  const std::string dir = scratchDir();
  GrayImage img = ResultFiles::loadImageAscii(writeFile(dir, "a.tab", "3\n2\n1 2 3 \n4 \n"));
  ASSERT_EQ(img.width(), 3);
  ASSERT_EQ(img.height(), 2);
  EXPECT_EQ(img.getData(), std::vector<float>({1, 2, 3, 4, 0, 0}));
}

// Each text has a bad or missing size, or a size the tests refuse. Every one must give an image
// with no pixels and a report that names the file.
TEST(LoadImageAscii, RefusesBadSizesAndMissingFiles) {
  const std::string dir = scratchDir();
  const char *bad[] = {"-1\n2\n1 2\n", "2\n-3\n", "nan\n2\n", "2\n", "100000\n100000\n1 2 3\n",
                       "30\n30\n1 2 3\n"};
  for (const char *text : bad) {
    const std::string path = writeFile(dir, "bad.tab", text);
    ReportCapture capture(true);
    const GrayImage img = ResultFiles::loadImageAscii(path);
    EXPECT_EQ(img.width() * img.height(), 0) << text;
    EXPECT_NE(capture.text().find(path), std::string::npos) << text;
  }
  ReportCapture capture(true);
  EXPECT_EQ(ResultFiles::loadImageAscii(dir + "/none.tab").width(), 0);
  // A missing file is reported in the "Couldn't open file ...!" form, without .gz.
  EXPECT_EQ(capture.text(), "ERROR: Couldn't open file " + dir + "/none.tab!\n");
}

// The count 3.7 reads as 3 values, so the fourth number, 9, is ignored.
TEST(ReadVector, CountIsRoundedDown) {
  ReportSilence quiet;
  FeatureVector v;
  ASSERT_TRUE(ResultFiles::readVector(writeFile(scratchDir(), "v.txt", "3.7\n1 2.5 -3 9\n"), v));
  EXPECT_EQ(v.getData(), std::vector<float>({1, 2.5f, -3}));
}

// Negative, NaN, infinite, huge, empty and non-numeric counts must all fail. The vector,
// pre-filled with two 5s, must come back unchanged, and the report must name the file.
TEST(ReadVector, RefusesBadCountsWithoutTouchingTheVector) {
  const std::string dir = scratchDir();
  const char *bad[] = {"-1 1", "nan 1", "inf 1", "1e9 1 2", "", "x"};
  for (const char *text : bad) {
    const std::string path = writeFile(dir, "v.txt", text);
    FeatureVector v(2, 5.0f);
    ReportCapture capture(true);
    EXPECT_FALSE(ResultFiles::readVector(path, v)) << text;
    EXPECT_EQ(v.getData(), std::vector<float>({5, 5})) << text;
    EXPECT_NE(capture.text().find(path), std::string::npos) << text;
  }
  FeatureVector v(1, 5.0f);
  ReportCapture capture(true);
  EXPECT_FALSE(ResultFiles::readVector(dir + "/none", v));
  // readVector reports a missing file with quotes and a full stop, unlike loadImageAscii's "!"
  // form.
  EXPECT_EQ(capture.text(), "ERROR: Couldn't open file '" + dir + "/none'.\n");
}

// readMatrix reads the saveImageAscii layout: 2 values per row, then 3 rows, and each row becomes
// one FeatureVector.
TEST(ReadMatrix, AsciiMatrixFileReadsBackRowByRow) {
  ReportSilence quiet;
  std::vector<FeatureVector> m;
  ASSERT_TRUE(ResultFiles::readMatrix(writeFile(scratchDir(), "m.tab", "2\n3\n1 2 \n3 4 \n5 6 \n"), m));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].getData(), std::vector<float>({1, 2}));
  EXPECT_EQ(m[2].getData(), std::vector<float>({5, 6}));
}

// Negative sizes, products too large, NaN and a missing second size are each refused, and the one
// element already in m stays.
TEST(ReadMatrix, RefusesBadSizes) {
  const std::string dir = scratchDir();
  const char *bad[] = {"2 -1 1 2", "-2 1 1 2", "1e6 1e6 1", "0 1e12", "2 nan", "3"};
  for (const char *text : bad) {
    const std::string path = writeFile(dir, "m.txt", text);
    std::vector<FeatureVector> m(1);
    ReportCapture capture(true);
    EXPECT_FALSE(ResultFiles::readMatrix(path, m)) << text;
    EXPECT_EQ(m.size(), 1u) << text;
    EXPECT_NE(capture.text().find(path), std::string::npos) << text;
  }
}

// Fills only the centre, box corner and size, scale and score; every other field keeps its
// default.
Hypothesis hypo(int x, int y, int bx, int by, int bw, int bh, float scale, float score) {
  Hypothesis h;
  h.x = x;
  h.y = y;
  h.nBoxX1 = bx;
  h.nBoxY1 = by;
  h.nBoxWidth = bw;
  h.nBoxHeight = bh;
  h.dScale = scale;
  h.dScore = score;
  return h;
}

// The score record is the image number, the count, then per hypothesis x, y, box corner, width,
// height, scale and score, each followed by two spaces. The UIUC record is " N:" followed by
// "(top,left)" of each box, so box (120, 45) prints as (45,120).
TEST(ResultTexts, ScoreAndUiucRecords) {
  const std::vector<Hypothesis> two = {hypo(180, 75, 120, 45, 120, 60, 1.5f, 0.25f),
                                       hypo(350, 90, 300, 60, 100, 60, 0.8f, 12.125f)};
  const struct {
    bool uiuc;
    int image;
    std::vector<Hypothesis> hypos;
    std::string text;
  } table[] = {
      {false, 5, {}, "5\n0\n"},
      {false, 2, two, "2\n2\n180  75  120  45  120  60  1.5  0.25\n350  90  300  60  100  60  0.8  12.125\n"},
      {true, 4, {}, " 4:\n"},
      {true, 3, two, " 3: (45,120) (60,300)\n"},
  };
  for (const auto &row : table) {
    std::ostringstream out;
    if (row.uiuc)
      ResultFiles::writeResultsToDiskUIUC(out, row.image, row.hypos);
    else
      ResultFiles::writeResultsToDiskScore(out, row.image, row.hypos);
    EXPECT_EQ(out.str(), row.text);

    // With failbit set beforehand, neither writer puts anything into the buffer.
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    ResultFiles::writeResultsToDiskScore(failed, row.image, row.hypos);
    ResultFiles::writeResultsToDiskUIUC(failed, row.image, row.hypos);
    EXPECT_EQ(failed.str(), "");
  }
}

// Any ".png" in the name is dropped, even inside it as in a.png.b, and "-Src.png" or "-Dest.png"
// is appended to the rest.
TEST(SaveImages, NamesOfTheTwoViews) {
  const struct {
    const char *answer, *src, *dest;
  } table[] = {{"/tmp/run.png", "/tmp/run-Src.png", "/tmp/run-Dest.png"},
               {"/tmp/run", "/tmp/run-Src.png", "/tmp/run-Dest.png"},
               {"/tmp/a.png.b", "/tmp/a.b-Src.png", "/tmp/a.b-Dest.png"}};
  for (const auto &row : table) {
    std::string src, dest;
    ResultFiles::imagePairNames(row.answer, src, dest);
    EXPECT_EQ(src, row.src);
    EXPECT_EQ(dest, row.dest);
  }
}

// On success one line reports the given path, and the Src file reads back at the pixmap's 4x3
// size. A missing parent directory gives false and the request for a valid path.
TEST(SaveImages, SavesBothViewsOrReportsTheFailure) {
  const std::string dir = scratchDir();
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QPixmap pix = QPixmap::fromImage(img);
  {
    ReportCapture capture(true);
    EXPECT_TRUE(ResultFiles::saveViewPair(pix, pix, dir + "/run.png"));
    EXPECT_EQ(capture.text(), "Destination path is: " + dir + "/run.png\n");
  }
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/run-Src.png")).size(), QSize(4, 3));
  EXPECT_TRUE(fileExists(dir + "/run-Dest.png"));

  ReportCapture capture(true);
  EXPECT_FALSE(ResultFiles::saveViewPair(pix, pix, dir + "/missing/run"));
  EXPECT_NE(capture.text().find("Files couldn't be saved! Please make sure to enter a valid "
                                "destination path.\n"),
            std::string::npos);
}

// OpGrayImage(5, 2) is 5 wide and 2 high; the value 1 is saved as grey 255 and 0 as grey 0.
TEST(SaveImage, GreyImageAsPng) {
  const std::string path = scratchDir() + "/g.png";
  OpGrayImage img(5, 2, 0.0f);
  img(4, 1) = 1.0f;
  ASSERT_TRUE(ResultFiles::saveImage(img, path));
  const QImage back(QString::fromStdString(path));
  ASSERT_EQ(back.size(), QSize(5, 2));
  EXPECT_EQ(qGray(back.pixel(4, 1)), 255);
  EXPECT_EQ(qGray(back.pixel(0, 0)), 0);
}

// DialogScript answers the open dialog with two names. getFileList must return them, print each
// indented under the heading, and make exactly one open-many request with the start directory and
// image filter.
TEST(GetFileList, AsksForImagesAndPrintsTheChoice) {
  DialogScript script;
  script.answerMany({"/i/a.png", "/i/b.png"});
  ReportCapture capture;
  const QStringList names = ResultFiles::getFileList(nullptr, "/imgs", "Select Files");
  EXPECT_EQ(names, QStringList({"/i/a.png", "/i/b.png"}));
  EXPECT_EQ(capture.text(),
            "  The following images were selected: \n    /i/a.png\n    /i/b.png\n");
  ASSERT_EQ(script.requests().size(), 1u);
  EXPECT_EQ(script.requests()[0].kind, DialogRequest::OpenMany);
  EXPECT_EQ(script.requests()[0].dir, "/imgs");
  EXPECT_EQ(script.requests()[0].filter, "Images (*.png *.ppm *.pgm *.jpg);;all files (*.*)");
}

} // namespace
