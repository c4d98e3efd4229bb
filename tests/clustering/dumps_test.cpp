/*
 * Tests makePatchImages and dumpPatches. These build a 31x31 float patch for each record from the
 * image named in its clusterName, followed by a last patch that is the pixel mean of the others.
 * dumpPatches writes each patch as an 8-bit grey cluster_<i>.png into the current directory and
 * reports each patch's image name. The fixture therefore moves each test into a fresh temporary
 * directory and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"

namespace {

const char *kImage = TEST_DATA_DIR "/HappyFish.ppm";

// clusterName is a new[] buffer of 512 bytes. A null image leaves the record without a name.
CornerDescriptor *record(const char *image, float x, float y, float scale) {
  CornerDescriptor *r = new CornerDescriptor();
  r->x = x;
  r->y = y;
  r->cornerScale = scale;
  if (image) {
    r->clusterName = new char[512];
    std::strcpy(r->clusterName, image);
  }
  return r;
}

// Runs each test in a fresh directory, since the dumps write to the current one.
class ClusterDumps : public ::testing::Test {
 protected:
  std::string oldDir, dir;
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir = buf;
    char tmpl[] = "/tmp/cluster_dumps_XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl in place and creates the directory.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Returns to the old directory before remove_all, so the process does not sit in a deleted
    // directory.
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
    std::filesystem::remove_all(dir);
  }
};

TEST_F(ClusterDumps, PatchesOfRecordsAndTheirMean) {
  FeatureList records{record(kImage, 100, 90, 4), record(kImage, 150, 60, 6)};
  std::vector<ImageContent *> patches;
  ReportSilence quiet;
  makePatchImages(records, patches);
  ASSERT_EQ(patches.size(), 3u);
  bool anyDifference = false;
  for (int i = 0; i < 31 * 31; i++) {
    // The third patch must be the per-pixel average, and the two source patches must differ
    // somewhere so the check means something.
    EXPECT_FLOAT_EQ(patches[2]->fel[0][i], (patches[0]->fel[0][i] + patches[1]->fel[0][i]) / 2);
    anyDifference |= patches[0]->fel[0][i] != patches[1]->fel[0][i];
  }
  EXPECT_TRUE(anyDifference);
  for (ImageContent *p : patches) {
    EXPECT_EQ(p->x(), 31u);
    EXPECT_EQ(p->y(), 31u);
    delete p;
  }
  deleteCorners(records);
}

TEST_F(ClusterDumps, DumpWritesOneGreyPngPerPatch) {
  FeatureList records{record(kImage, 100, 90, 4), record(kImage, 150, 60, 6)};
  ReportCapture capture;
  dumpPatches(records);
  const std::string out = capture.text();
  // The mean patch comes from no image, so its line shows an empty name.
  EXPECT_EQ(out, std::string("patch  0 in ") + kImage + "\npatch  1 in " + kImage + "\npatch  2 in \n");
  for (const char *name : {"cluster_0.png", "cluster_1.png", "cluster_2.png"}) {
    ImageContent written(name);
    EXPECT_EQ(written.x(), 31u) << name;
    EXPECT_EQ(written.y(), 31u) << name;
    EXPECT_EQ(written.getType(), 1) << name;  // 8-bit grey
  }
  // Two records give exactly three files: their patches and the mean.
  EXPECT_NE(access("cluster_3.png", F_OK), 0);
  deleteCorners(records);
}

TEST_F(ClusterDumps, RecordWithoutImageGivesABlackPatch) {
  // One record has no image name and one names an unreadable file. Both give black patches, and
  // only the unreadable one is reported.
  FeatureList records{record(nullptr, 10, 10, 3), record("no_such_image.png", 10, 10, 3)};
  std::vector<ImageContent *> patches;
  ReportCapture capture;
  makePatchImages(records, patches);
  const std::string out = capture.text();
  EXPECT_NE(out.find("cannot read image no_such_image.png"), std::string::npos);
  ASSERT_EQ(patches.size(), 3u);
  for (ImageContent *p : patches) {
    for (int i = 0; i < 31 * 31; i++) EXPECT_EQ(p->fel[0][i], 0.0f);
    delete p;
  }
  deleteCorners(records);
}

TEST_F(ClusterDumps, EmptyListGivesOnlyABlackMean) {
  std::vector<ImageContent *> patches;
  // Even with no records, a single all-zero mean patch is produced.
  makePatchImages({}, patches);
  ASSERT_EQ(patches.size(), 1u);
  for (int i = 0; i < 31 * 31; i++) EXPECT_EQ(patches[0]->fel[0][i], 0.0f);
  delete patches[0];
}

}  // namespace
