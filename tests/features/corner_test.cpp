/*
 * Checks the record type the detectors fill. It covers the defaults of a fresh CornerDescriptor,
 * which fields each Corner constructor sets, the border test that leaves its answer in ok, and how
 * the descriptor array is sized, copied, transformed and projected. It also fixes the order of
 * values in a database block. Last, it shows how far deleteCorners and the destructor go through
 * grouped records: deleteCorners reaches every level, the destructor does not.
 */
#include <gtest/gtest.h>

#include "features/corner.h"
#include "matrix/matrix.h"

namespace {

// A fresh record has the identity shape (mi11 = mi22 = 1), angle 1000, featureA 0.1, jetOrder 4
// and weight 1. Every other numeric field is zero, the two pointers are null and both lists are
// empty.
TEST(Corner, DefaultRecord) {
  CornerDescriptor r;
  EXPECT_EQ(r.point_type, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_FLOAT_EQ(r.featureA, 0.1f);
  EXPECT_EQ(r.featureB, 0);
  EXPECT_EQ(r.laplacian, 0);
  EXPECT_EQ(r.mi11, 1);
  EXPECT_EQ(r.mi12, 0);
  EXPECT_EQ(r.mi21, 0);
  EXPECT_EQ(r.mi22, 1);
  EXPECT_EQ(r.cornerness, 0);
  EXPECT_EQ(r.cornerScale, 0);
  EXPECT_EQ(r.angle, 1000);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.extremum_type, 0);
  // Descriptor and clustering parts.
  EXPECT_EQ(r.vec, nullptr);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.origScale, 0);
  EXPECT_EQ(r.jetOrder, 4);
  EXPECT_EQ(r.clusterName, nullptr);
  EXPECT_EQ(r.clusterLevel, 0);
  EXPECT_EQ(r.memberCount, 0);
  EXPECT_EQ(r.weight, 1.0f);
  EXPECT_EQ(r.radius, 0);
  EXPECT_TRUE(r.groupedFeatures.empty());
  EXPECT_TRUE(r.ownedBlocks.empty());
}

// Constructors that share leading arguments fill different fields, and the overload is chosen by
// argument count and type. The two-float form leaves angle at its default 1000, and so does the
// six-argument form, which sets featureA and featureB instead.
TEST(Corner, PositionalConstructorsSetTheirFieldsOnly) {
  Corner a(1.5f, 2.5f);
  EXPECT_EQ(a.x, 1.5f);
  EXPECT_EQ(a.y, 2.5f);
  EXPECT_EQ(a.angle, 1000);

  Corner b(1, 2, 3.0f, 4.0f, 5.0f);
  EXPECT_EQ(b.cornerness, 3.0f);
  EXPECT_EQ(b.cornerScale, 4.0f);
  EXPECT_EQ(b.angle, 5.0f);

  // Only the int in last place separates this call from b's five-argument call. It makes 4.0f the
  // scale rather than the cornerness, so cornerness stays 0.
  Corner c(1, 2, 4.0f, 0.5f, -1);  // scale, angle, extremum type
  EXPECT_EQ(c.cornerness, 0);
  EXPECT_EQ(c.cornerScale, 4.0f);
  EXPECT_EQ(c.angle, 0.5f);
  EXPECT_EQ(c.extremum_type, -1);

  Corner d(1, 2, 3.0f, 4.0f, 0.7f, 0.2f);
  EXPECT_EQ(d.featureA, 0.7f);
  EXPECT_EQ(d.featureB, 0.2f);
  EXPECT_EQ(d.angle, 1000);

  // A float pair followed by an int sets point_type and nothing of the response.
  Corner e(1.0f, 2.0f, 2);
  EXPECT_EQ(e.point_type, 2);
  EXPECT_EQ(e.cornerness, 0);
}

// Building from another record keeps its type, position, cornerness, scale and angle. The shape
// goes back to identity and laplacian and extremum_type go back to 0, so the new record starts
// unadapted.
TEST(Corner, ConstructorFromRecordResetsTheShape) {
  CornerDescriptor src(3.0f, 4.0f, 5.0f, 6.0f, 0.5f);
  src.point_type = 2;
  src.mi11 = 2;
  src.mi12 = 0.3f;
  src.mi22 = 0.5f;
  src.laplacian = 9;
  src.extremum_type = 1;
  CornerDescriptor r(&src);
  EXPECT_EQ(r.point_type, 2);
  EXPECT_EQ(r.x, 3.0f);
  EXPECT_EQ(r.y, 4.0f);
  EXPECT_EQ(r.cornerness, 5.0f);
  EXPECT_EQ(r.cornerScale, 6.0f);
  EXPECT_EQ(r.angle, 0.5f);
  EXPECT_EQ(r.mi11, 1);
  EXPECT_EQ(r.mi12, 0);
  EXPECT_EQ(r.mi22, 1);
  EXPECT_EQ(r.laplacian, 0);
  EXPECT_EQ(r.extremum_type, 0);
}

// The cases show the truncated x accepted from 5 to 100 and the truncated y from 5 to 80, both
// bounds inclusive. 4.9 becomes 4 and fails, 5.2 becomes 5 and passes, 80.9 becomes 80 and passes,
// and 101 fails. The same 0 or 1 is also stored in ok.
TEST(Corner, IsOKTruncatesTowardZero) {
  struct Case {
    float x, y;
    int expected;
  } cases[] = {{100.7f, 4.9f, 0}, {100.7f, 5.2f, 1}, {101.0f, 50, 0}, {5, 80.9f, 1}, {-0.5f, 10, 0}};
  for (const Case &c : cases) {
    Corner r(c.x, c.y);
    EXPECT_EQ(r.isOK(5, 100, 80), c.expected) << c.x << " " << c.y;
    EXPECT_EQ(r.ok, c.expected);
  }
}

// allocVec(0) keeps the old array and size, so size stays 5 and vec[4] stays 5. A positive count
// replaces the array with that many zeros.
TEST(CornerDescriptor, AllocVec) {
  CornerDescriptor r;
  r.allocVec(5);
  for (int i = 0; i < 5; i++) r.vec[i] = (float)i + 1;
  r.allocVec(0);
  EXPECT_EQ(r.size, 5);
  EXPECT_EQ(r.vec[4], 5.0f);
  r.allocVec(3);
  ASSERT_EQ(r.size, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.vec[i], 0.0f);
}

// initd drops the descriptor part only: no array, size 0, origScale 0, jetOrder back to 4.
TEST(CornerDescriptor, InitdResetsTheDescriptorPart) {
  CornerDescriptor r;
  r.allocVec(3);
  r.origScale = 5;
  r.jetOrder = 2;
  r.initd();  // the old array is released (the sanitizer build checks)
  EXPECT_EQ(r.vec, nullptr);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.origScale, 0);
  EXPECT_EQ(r.jetOrder, 4);
}

// When the source has no descriptor, r keeps its own array length of 4 but its values are zeroed.
// The region fields and the listed bookkeeping fields are copied. laplacian, lapLevel,
// clusterLevel and weight take the fresh-record values instead.
TEST(CornerDescriptor, CopyFromRecordWithoutDescriptorZeroesOwnValues) {
  CornerDescriptor src(7.0f, 8.0f, 9.0f, 10.0f, 1.5f);
  src.laplacian = 33;
  src.mi12 = 0.25f;
  src.ok = 1;
  src.origScale = 12;
  src.databaseId = 44;
  src.memberCount = 3;
  src.radius = 2.5f;
  src.jetOrder = 2;
  src.lapLevel = 6;
  src.clusterLevel = 2;
  src.weight = 0.5f;
  src.doubleScale = 1.25f;
  src.levelFactor = 2;

  CornerDescriptor r;
  r.allocVec(4);
  for (int i = 0; i < 4; i++) r.vec[i] = 1;
  r.copy(&src);
  ASSERT_EQ(r.size, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(r.vec[i], 0.0f);
  EXPECT_EQ(r.x, 7.0f);
  EXPECT_EQ(r.cornerScale, 10.0f);
  EXPECT_EQ(r.angle, 1.5f);
  EXPECT_EQ(r.mi12, 0.25f);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.origScale, 12);
  EXPECT_EQ(r.databaseId, 44u);
  EXPECT_EQ(r.memberCount, 3);
  EXPECT_EQ(r.radius, 2.5f);
  EXPECT_EQ(r.jetOrder, 2);
  EXPECT_EQ(r.doubleScale, 1.25f);
  EXPECT_EQ(r.levelFactor, 2);
  // Not carried over.
  EXPECT_EQ(r.laplacian, 0);
  EXPECT_EQ(r.lapLevel, 0);
  EXPECT_EQ(r.clusterLevel, 0);
  EXPECT_EQ(r.weight, 1.0f);
}

// copy gives the target its own array holding the source's values, not the source's pointer.
TEST(CornerDescriptor, CopyTakesTheSourceValues) {
  CornerDescriptor src, r;
  src.allocVec(3);
  src.vec[0] = 1;
  src.vec[1] = 2;
  src.vec[2] = 3;
  r.copy(&src);
  ASSERT_EQ(r.size, 3);
  EXPECT_EQ(r.vec[2], 3.0f);
  EXPECT_NE(r.vec, src.vec);
}

// The matrix, with 1-based indices, multiplies the descriptor as a column: [0*1 + 1*2, 3*1 + 1*2]
// = [2, 5].
TEST(CornerDescriptor, ChangeBaseByMatrix) {
  CornerDescriptor r;
  r.allocVec(2);
  r.vec[0] = 1;
  r.vec[1] = 2;
  Matrix B(2, 2);
  B(1, 1) = 0;
  B(1, 2) = 1;
  B(2, 1) = 3;
  B(2, 2) = 1;
  r.changeBase(&B);
  EXPECT_EQ(r.vec[0], 2.0f);
  EXPECT_EQ(r.vec[1], 5.0f);

  // A 3x3 matrix against a descriptor of 2 values is refused, so size and values stay as they
  // were.
  Matrix wrong(3, 3, 1.0);
  r.changeBase(&wrong);  // refused: the record stays as it is
  EXPECT_EQ(r.size, 2);
  EXPECT_EQ(r.vec[0], 2.0f);
}

// The weights scale each value: 1*2, 2*3, 3*4 = 2, 6, 12.
TEST(CornerDescriptor, ChangeBaseByWeightsAndSquareArray) {
  CornerDescriptor r;
  r.allocVec(3);
  r.vec[0] = 1;
  r.vec[1] = 2;
  r.vec[2] = 3;
  const float w[3] = {2, 3, 4};
  r.changeBase(w);
  EXPECT_EQ(r.vec[0], 2.0f);
  EXPECT_EQ(r.vec[1], 6.0f);
  EXPECT_EQ(r.vec[2], 12.0f);

  const float swap[4] = {0, 1, 1, 0};
  r.changeBase(2, swap);  // first two values swapped, the third stays
  EXPECT_EQ(r.vec[0], 6.0f);
  EXPECT_EQ(r.vec[1], 2.0f);
  EXPECT_EQ(r.vec[2], 12.0f);

  // A 4x4 array against a descriptor of 3 values is refused, and the values stay 6, 2, 12.
  const float big[16] = {};
  r.changeBase(4, big);  // larger than the descriptor: refused
  EXPECT_EQ(r.vec[0], 6.0f);
}

// pca subtracts the mean, then takes one dot product per basis row. Row 1 gives 0, row 2 gives 1 +
// 2 + 3 = 6, and size shrinks to the number of rows.
TEST(CornerDescriptor, PcaCentresThenProjects) {
  CornerDescriptor r;
  r.allocVec(4);
  for (int i = 0; i < 4; i++) r.vec[i] = (float)(i + 1);  // 1 2 3 4
  const float mean[4] = {1, 1, 1, 1};                     // centred: 0 1 2 3
  const float basis[8] = {1, 0, 0, 0,  //
                          0, 1, 1, 1};
  r.pca(2, mean, basis);
  ASSERT_EQ(r.size, 2);
  EXPECT_EQ(r.vec[0], 0.0f);
  EXPECT_EQ(r.vec[1], 6.0f);
}

// A block holds 10 leading values followed by the descriptor: databaseId, x, y, cornerness, scale,
// angle, then the four shape entries. Two descriptor values give 12 floats. write_database records
// the id it is given.
TEST(CornerDescriptor, DatabaseBlockLayout) {
  CornerDescriptor r(1.0f, 2.0f, 3.0f, 4.0f, 0.5f);
  r.mi12 = 0.25f;
  r.allocVec(2);
  r.vec[0] = 7;
  r.vec[1] = 8;
  r.write_database(std::cout, 17);
  EXPECT_EQ(r.databaseId, 17u);
  float block[12];
  r.packDatabaseBlock(block);
  const float expected[12] = {17, 1, 2, 3, 4, 0.5f, 1, 0.25f, 0, 1, 7, 8};
  for (int i = 0; i < 12; i++) EXPECT_EQ(block[i], expected[i]) << i;

  CornerDescriptor back;
  back.allocVec(2);
  // Unpacking sets origScale to the scale in the block as well as cornerScale.
  back.unpackDatabaseBlock(block);
  EXPECT_EQ(back.databaseId, 17u);
  EXPECT_EQ(back.cornerScale, 4.0f);
  EXPECT_EQ(back.origScale, 4.0f);
  EXPECT_EQ(back.mi12, 0.25f);
  EXPECT_EQ(back.vec[1], 8.0f);

  r.read_database2();  // unpacks its own block: scale kept, origScale set
  EXPECT_EQ(r.origScale, 4.0f);
  EXPECT_EQ(r.databaseId, 17u);
}

// deleteCorners frees nested groupedFeatures at every depth together with their arrays and the
// clusterName buffer. It skips the null entry and leaves the list empty.
TEST(CornerDescriptor, DeleteCornersReleasesEveryLevel) {
  FeatureList list;
  CornerDescriptor *top = new CornerDescriptor();
  CornerDescriptor *middle = new CornerDescriptor();
  middle->groupedFeatures.push_back(new CornerDescriptor());
  middle->groupedFeatures[0]->allocVec(3);
  top->groupedFeatures.push_back(middle);
  top->clusterName = new char[512]();
  list.push_back(top);
  list.push_back(nullptr);
  list.push_back(new CornerDescriptor());
  deleteCorners(list);  // the sanitizer build reports anything left behind
  EXPECT_TRUE(list.empty());
}

// Deleting a record frees its ownedBlocks but not the records in groupedFeatures. The member is
// still readable afterwards and has to be deleted on its own.
TEST(CornerDescriptor, DestructorLeavesGroupedRecordsAlive) {
  CornerDescriptor *member = new CornerDescriptor(5.0f, 6.0f);
  CornerDescriptor *group = new CornerDescriptor();
  group->groupedFeatures.push_back(member);
  group->ownedBlocks.push_back(new float[4]);
  delete group;
  EXPECT_EQ(member->x, 5.0f);
  delete member;
}

}  // namespace
