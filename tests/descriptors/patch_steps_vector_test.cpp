// The AVX2 steps of the patch descriptors give the scalar results bit for
// bit: the gradient histogram and the dominant-orientation histogram of
// patches of a real photo, also on orientation planes holding the values
// that leave the vector step (not finite, many turns away, outside one
// turn), and the photometric normalisation of patches that clip at both
// ends, once with the vector paths forbidden and once allowed (where the
// processor has AVX2).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ImageContent/vectorPaths.h"
#include "descriptors/descriptors.h"
#include "descriptors/pipeline.h"
#include "features/corner.h"
#include "features/orientation.h"
#include "features/patchMask.h"
#include "features/photometric.h"
#include "tests/support/scalarAndVector.h"
#include "tests/support/synthetic.h"

namespace {

using scalar_and_vector::append;
using scalar_and_vector::Bytes;
using synthetic::Image;

class PatchStepVectorPaths : public testing::Test {
 protected:
  void SetUp() override {
    photo_ = synthetic::loadGrey("building_800x600.png");
    ASSERT_TRUE(ImageContent::isGreyFloat(photo_.get()));
  }
  void TearDown() override {
    setVectorPaths(true);
    initPatchMask(kPatchMaskSize);
  }

  // Gradient planes of 41 x 41 and 31 x 31 patches cut from the photo at a
  // few places and shapes.
  std::vector<std::pair<Image, Image>> gradientPatches() {
    std::vector<std::pair<Image, Image>> planes;
    const float shapes[][4] = {{1, 0, 0, 1}, {1.6f, 0.5f, -0.4f, 0.7f}, {0.4f, 0, 0, 2.2f}};
    for (int side : {41, 31})
      for (const auto &m : shapes)
        for (float x : {120.5f, 400.0f, 650.25f}) {
          ImageContent patch(side, side);
          patch.interpolate(photo_.get(), x, 0.4f * x + 90, m[0], m[1], m[2], m[3]);
          Image magnitude(new ImageContent(side, side)), orientation(new ImageContent(side, side));
          GradOriImages(&patch, magnitude.get(), orientation.get());
          planes.emplace_back(std::move(magnitude), std::move(orientation));
        }
    return planes;
  }

  Image photo_;
};

// Orientations that the vector step leaves to the scalar one, and values
// just outside one turn, written over a few pixels of a gradient plane.
void spoilOrientations(ImageContent *orientation) {
  const float odd[] = {NAN, INFINITY, -INFINITY, 70.0f, -200.5f, 1e30f, -7.0f, 13.0f, 6.3f, -3.2f};
  const int side = (int)orientation->x();
  for (size_t i = 0; i < sizeof odd / sizeof odd[0]; ++i)
    orientation->fel[side / 2 - 5 + (int)i][side / 2 + 3 - (int)i] = odd[i];
}

TEST_F(PatchStepVectorPaths, GradientHistogramMatchesTheScalarStep) {
  scalar_and_vector::expectSameBytes([&] {
    Bytes run;
    for (auto &p : gradientPatches()) {
      const int side = (int)p.first->x();
      initPatchMask(side);
      // The SIFT and GLOH grids (cells EOriSize bins deep at a stride of
      // OriSize, as GLOH uses them).
      const int grids[][2] = {{OriSize, IndexSize}, {EOriSize, EIndexSize}};
      for (float angle : {0.0f, 1.3f, -2.9f, 3.14159f})
        for (const auto &grid : grids) {
          std::vector<float> hist(grid[1] * grid[1] * OriSize + grid[0], 0.0f);
          gradientHistogram(hist.data(), p.first.get(), p.second.get(), angle, grid[0], grid[1]);
          append(run, hist.data(), hist.size() * sizeof(float));
        }
      // A histogram holding -0 (which adding a zero would turn into +0)
      // and NaN before the samples are added.
      std::vector<float> signed0(IndexSize * IndexSize * OriSize, -0.0f);
      signed0[5] = NAN;
      gradientHistogram(signed0.data(), p.first.get(), p.second.get(), 0.2f, OriSize, IndexSize);
      append(run, signed0.data(), signed0.size() * sizeof(float));
      spoilOrientations(p.second.get());
      std::vector<float> hist(IndexSize * IndexSize * OriSize, 0.0f);
      gradientHistogram(hist.data(), p.first.get(), p.second.get(), 0.5f, OriSize, IndexSize);
      append(run, hist.data(), hist.size() * sizeof(float));
    }
    return run;
  });
}

TEST_F(PatchStepVectorPaths, DominantOrientationMatchesTheScalarBins) {
  scalar_and_vector::expectSameBytes([&] {
    Bytes run;
    for (auto &p : gradientPatches()) {
      initPatchMask((int)p.first->x());
      CornerDescriptor record;
      record.computeHistAngle(p.first.get(), p.second.get());
      append(run, &record.angle, sizeof record.angle);
      // Orientations on and next to the bin edges and just outside (-pi, pi].
      ImageContent *o = p.second.get();
      for (int c = 0; c < (int)o->x(); ++c) {
        const float edge = (float)(-M_PI - 0.001 + (c % 37) * (2 * M_PI) / kOrientationBins);
        o->fel[10][c] = edge;
        o->fel[11][c] = std::nextafter(edge, 10.0f);
        o->fel[12][c] = std::nextafter(edge, -10.0f);
        o->fel[13][c] = (c % 2 ? 1 : -1) * (3.2f + 0.5f * (c % 5));
      }
      record.computeHistAngle(p.first.get(), o);
      append(run, &record.angle, sizeof record.angle);
    }
    return run;
  });
}

TEST_F(PatchStepVectorPaths, OrientationPeaksMatchTheScalarVotes) {
  scalar_and_vector::expectSameBytes([&] {
    Bytes run;
    for (auto &p : gradientPatches()) {
      const int side = (int)p.first->x();
      // The patch's own mask, and a smaller one that leaves columns and
      // rows of the patch outside the mask.
      for (int maskSide : {side, side - 6}) {
        initPatchMask(maskSide);
        for (double fraction : {0.95, 0.5}) {
          std::vector<float> angles;
          computeHistAngles(p.first.get(), p.second.get(), angles, fraction);
          append(run, angles.data(), angles.size() * sizeof(float));
          append(run, &side, sizeof side);  // separates the lists
        }
      }
      // Orientations at both ends of the circle (pi and -pi land on bin 0
      // and the last bin), on bin edges, and values the vector step leaves
      // to the scalar one.
      ImageContent *o = p.second.get();
      for (int c = 0; c < side; ++c) {
        o->fel[side / 2][c] = c % 2 ? (float)M_PI : -(float)M_PI;
        o->fel[side / 2 + 1][c] = (float)(-M_PI + (c % 36) * (2 * M_PI) / kOrientationBins);
        o->fel[side / 2 + 2][c] = std::nextafter(o->fel[side / 2 + 1][c], -10.0f);
      }
      spoilOrientations(o);
      initPatchMask(side);
      std::vector<float> angles;
      computeHistAngles(p.first.get(), o, angles, 0.3);
      append(run, angles.data(), angles.size() * sizeof(float));
    }
    return run;
  });
}

TEST_F(PatchStepVectorPaths, PhotometricNormalisationMatchesTheScalarStretch) {
  scalar_and_vector::expectSameBytes([&] {
    Bytes run;
    // Odd sizes leave a last part of fewer than four pixels; the bright
    // squares and a black corner make the stretch clip at 255 and 0.
    for (int side : {41, 31, 21}) {
      initPatchMask(side);
      for (float x : {120.5f, 400.0f, 650.25f}) {
        ImageContent patch(side, side);
        patch.interpolate(photo_.get(), x, 0.4f * x + 90, 1.3f, 0.2f, -0.1f, 0.9f);
        synthetic::fillRect(&patch, 3, 3, 9, 9, 4000.0f);
        synthetic::fillRect(&patch, side - 6, 0, side - 1, 4, -3000.0f);
        // The same with a value so small beside the others that the mean's
        // sum is not exact in every order, and with one of a few bits only
        // (the mean's sum exact in any order).
        ImageContent fine(side, side), coarse(side, side);
        fine.set(&patch);
        fine.fel[side / 2][side / 2 + 1] = 3e-7f;
        coarse.set(0.0f);
        coarse.fel[side / 2][side / 2] = 96.5f;
        for (ImageContent *p : {&patch, &fine, &coarse}) {
          normalize(p, side / 2, side / 2, (float)(side / 2));
          append(run, p->fel[0], p->size() * sizeof(float));
        }
      }
    }
    return run;
  });
}

}  // namespace
