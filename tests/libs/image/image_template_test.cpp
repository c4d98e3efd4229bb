/*
 * Tests for the Image template, whose handles share one ImageData block through a reference count
 * and detach on a write while the block is shared. The tests trace the count step by step and
 * check row-major storage, bounds exceptions from both access forms and self-assignment. They also
 * check empty sizes, the exception thrown when a shared block is deleted, bad_alloc on overflowing
 * sizes, and the RGBPixel and GrayImage uses. refs reads the count directly from the block.
 */
#include "libs/image/grayImage.h"
#include "libs/image/image.h"
#include "libs/image/pixels.h"

#include <climits>
#include <gtest/gtest.h>
#include <new>

// GCC cannot follow the reference counts through the inlined handles and
// warns that a block might be read after its release; the counts checked here
// are what keeps that from happening.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace {

// Returns 0 for a handle without a block, so default-constructed images can be checked too.
int refs(const Image<GrayPixel> &im) { return im.block() ? im.block()->refcount : 0; }

// Count trace: a alone is 1, copying to b makes 2, assigning to c makes 3; b's write moves b to a
// new block (old 2, new 1); c's write leaves a alone at 1; the scoped d raises it to 2 and its
// destruction drops it back to 1.
TEST(ImageTemplate, SharingAndDetachCountReferencesAtEachStep) {
  Image<GrayPixel> a(4, 3, 7.0f);
  EXPECT_EQ(refs(a), 1);
  Image<GrayPixel> b(a);
  EXPECT_EQ(a.block(), b.block());
  EXPECT_EQ(refs(a), 2);
  Image<GrayPixel> c;
  c = b;
  EXPECT_EQ(refs(a), 3);

  b(1, 2) = 9.0f; // b detaches, a and c keep the old block
  EXPECT_NE(a.block(), b.block());
  EXPECT_EQ(refs(a), 2);
  EXPECT_EQ(refs(b), 1);
  EXPECT_EQ(b(1, 2), 9.0f);
  EXPECT_EQ(static_cast<const Image<GrayPixel> &>(a)(1, 2), 7.0f);
  EXPECT_EQ(static_cast<const Image<GrayPixel> &>(c)(1, 2), 7.0f);

  c(0, 0) = 1.0f;
  EXPECT_EQ(refs(a), 1);
  EXPECT_EQ(refs(c), 1);
  {
    Image<GrayPixel> d(a);
    EXPECT_EQ(refs(a), 2);
  }
  EXPECT_EQ(refs(a), 1);
}

// A write to an unshared image keeps its block, and a const read on the shared b makes no copy, so
// both still point at the first block.
TEST(ImageTemplate, ConstAccessAndUnsharedWritesNeverCopy) {
  Image<GrayPixel> a(3, 3, 1.0f);
  const ImageData<GrayPixel> *block = a.block();
  a(2, 2) = 5.0f;
  EXPECT_EQ(a.block(), block);
  Image<GrayPixel> b(a);
  const Image<GrayPixel> &cb = b;
  EXPECT_EQ(cb(2, 2), 5.0f);
  EXPECT_EQ(b.block(), block);
  EXPECT_EQ(refs(a), 2);
}

TEST(ImageTemplate, PixelsAreRowMajor) {
  Image<GrayPixel> a(3, 2, 0.0f);
  a(2, 1) = 4.0f;
  // Row-major means index x + y * width: (2, 1) in a width of 3 is element 2 + 3 = 5.
  EXPECT_EQ(a.block()->data[2 + 1 * 3], 4.0f);
}

struct BoundsCase {
  const char *what;
  Image<GrayPixel> image;
  int x, y;
};

TEST(ImageTemplate, AccessOutsideThrowsInBothForms) {
  // One case per edge: first index past each end, each negative coordinate, no block at all and a
  // block without pixels.
  const BoundsCase cases[] = {
      {"x == width", Image<GrayPixel>(4, 3, 0.0f), 4, 0},
      {"y == height", Image<GrayPixel>(4, 3, 0.0f), 0, 3},
      {"negative x", Image<GrayPixel>(4, 3, 0.0f), -1, 0},
      {"negative y", Image<GrayPixel>(4, 3, 0.0f), 0, -1},
      {"no block", Image<GrayPixel>(), 0, 0},
      {"empty block", Image<GrayPixel>(0, 0, 1.0f), 0, 0},
  };
  for (const BoundsCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A non-const local copy is needed to reach the non-const operator(), since the cases array is
    // const.
    Image<GrayPixel> im = c.image;
    const Image<GrayPixel> &cim = im;
    EXPECT_THROW(cim(c.x, c.y), Image<GrayPixel>::OutOfBoundaryException);
    EXPECT_THROW(im(c.x, c.y), Image<GrayPixel>::OutOfBoundaryException);
  }
}

TEST(ImageTemplate, SelfAssignmentAndAssigningASharedBlockChangeNothing) {
  Image<GrayPixel> a(2, 2, 3.0f);
  Image<GrayPixel> &alias = a;
  // Self-assignment must neither release nor double-count the block; assigning a handle that
  // already shares the block keeps the count at 2.
  a = alias;
  EXPECT_EQ(refs(a), 1);
  EXPECT_EQ(static_cast<const Image<GrayPixel> &>(a)(1, 1), 3.0f);
  Image<GrayPixel> b(a);
  b = a;
  EXPECT_EQ(refs(a), 2);
  a = b;
  EXPECT_EQ(refs(a), 2);
}

TEST(ImageTemplate, SizeWithoutPixelsGivesEmptyImage) {
  // One zero dimension zeroes both sizes; a block still exists, so block() can be dereferenced,
  // but it holds no pixel array.
  Image<GrayPixel> a(0, 5, 1.0f);
  EXPECT_EQ(a.width(), 0);
  EXPECT_EQ(a.height(), 0);
  EXPECT_EQ(a.block()->data, nullptr);
  Image<GrayPixel> none;
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 0);
}

TEST(ImageTemplate, DestroyingASharedBlockThrows) {
  auto *block = new ImageData<GrayPixel>(2, 2, 0.0f);
  // A count of 2 makes the block's destructor throw ObjectInUseException.
  block->refcount = 2;
  GrayPixel *pixels = block->data;
  EXPECT_THROW(delete block, ImageData<GrayPixel>::ObjectInUseException);
  // The delete expression still releases the block object; the pixel array
  // that the throwing destructor kept is released here.
  delete[] pixels;
}

TEST(ImageTemplate, ReleasingTheLastHandleFreesWithoutThrowing) {
  // The second handle drops the count to 1 and the first frees the block, with no throw in either
  // release.
  EXPECT_NO_THROW({
    Image<GrayPixel> a(2, 2, 0.0f);
    Image<GrayPixel> b(a);
  });
}

TEST(ImageTemplate, OverflowingSizeThrowsAndKeepsTheOldBlock) {
  Image<GrayPixel> a(2, 2, 1.0f);
  const ImageData<GrayPixel> *block = a.block();
  // INT_MAX * 3 and 65536 * 65536 = 2^32 both overflow int; the temporary throws while it is being
  // built, before any assignment, so a keeps its block and width.
  EXPECT_THROW(a = Image<GrayPixel>(INT_MAX, 3, 0.0f), std::bad_alloc);
  EXPECT_THROW(a = Image<GrayPixel>(65536, 65536, 0.0f), std::bad_alloc);
  EXPECT_EQ(a.block(), block);
  EXPECT_EQ(a.width(), 2);
}

TEST(ImageTemplate, RgbPixelsFillAndCloneByAssignment) {
  Image<RGBPixel> a(2, 1, RGBPixel(1, 2, 3));
  Image<RGBPixel> b(a);
  // Writing b(0, 0) detaches b; a keeps the fill value and b's untouched pixel keeps the copied
  // fill.
  b(0, 0) = RGBPixel(9, 9, 9);
  const Image<RGBPixel> &ca = a;
  EXPECT_EQ(ca(0, 0), RGBPixel(1, 2, 3));
  EXPECT_EQ(b(1, 0), RGBPixel(1, 2, 3));
}

TEST(ImageTemplate, GrayImageAssignmentSharesTheBlock) {
  GrayImage a(3, 3, 2.0f);
  GrayImage b;
  // GrayImage binds to refs' Image<GrayPixel> parameter, and assignment shares the block just as
  // it does for the template.
  b = a;
  EXPECT_EQ(a.block(), b.block());
  EXPECT_EQ(refs(a), 2);
}

} // namespace
