// The AVX2 paths of the fixed-kernel and recursive Gaussian filters and of
// the image sampling give the scalar results bit for bit: the same filters,
// samplings and whole Hessian- and Harris-affine detections on real photos, once with
// the vector paths forbidden and once allowed (where the processor has AVX2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "detectors/multiScale.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/recursive_gauss.h"
#include "tests/support/scalarAndVector.h"
#include "tests/support/synthetic.h"

namespace {

using synthetic::Image;

using scalar_and_vector::append;
using scalar_and_vector::appendImage;
using scalar_and_vector::Bytes;

Bytes filtersAndSampling(ImageContent *photo) {
  Bytes run;
  const uint h = photo->y(), w = photo->x();
  for (auto filter : {smoothSqrt, dX6, dXX9}) {
    ImageContent out(h, w);
    filter(photo, &out);
    appendImage(run, out);
  }
  ImageContent patch(41u, 41u);
  const float shapes[][4] = {{1, 0, 0, 1}, {1.7f, 0.4f, -0.3f, 0.6f}, {0.5f, 0, 0, 2.5f}};
  for (const auto &m : shapes) {
    patch.interpolate(photo, w / 2.0f + 0.3f, h / 2.0f - 0.7f, m[0], m[1], m[2], m[3]);
    appendImage(run, patch);
    patch.interpolate(photo, 3.5f, 2.25f, m[0], m[1], m[2], m[3]);  // partly outside
    appendImage(run, patch);
  }
  ImageContent halved(h / 2, w / 2);
  halved.scale(photo, 2.0f, 2.0f);
  appendImage(run, halved);
  return run;
}

// The recursive Gaussian filters at two scales and with two scales, on the
// photo (full blocks of sixteen rows and the rows left over) and on a small
// corner of it (fewer rows than one block).
Bytes recursiveGaussian(ImageContent *photo) {
  using Filter = void (*)(ImageContent *, ImageContent *, float);
  const Filter filters[] = {dX, dY, dXY, dXX, dYY, dXX_YY, smooth};
  Bytes run;
  Image corner = synthetic::crop(photo, 0, 0, 21, 13);
  for (ImageContent *in : {photo, corner.get()}) {
    ImageContent out(in->y(), in->x());
    for (float scale : {1.0f, 2.7f})
      for (Filter filter : filters) {
        filter(in, &out, scale);
        appendImage(run, out);
      }
    smooth(in, &out, 1.5f, 3.0f);
    appendImage(run, out);
    dY(in, &out, 2.0f, 1.2f);
    appendImage(run, out);
  }
  return run;
}

Bytes regionsOf(void (*detector)(ImageContent *, FeatureList &, float, float, int),
                ImageContent *photo, float threshold, float step) {
  ReportSilence quiet;
  FeatureList list;
  detector(photo, list, threshold, step, 16);
  Bytes run;
  for (const CornerDescriptor *r : list) {
    const float values[] = {r->x, r->y, r->cornerScale, r->cornerness, r->angle,
                            r->mi11, r->mi12, r->mi21, r->mi22};
    append(run, values, sizeof values);
  }
  deleteCorners(list);
  return run;
}

Bytes hessianAffine(ImageContent *photo) { return regionsOf(multi_scale_hes, photo, 500, 1.2f); }
Bytes harrisAffine(ImageContent *photo) { return regionsOf(multi_scale_har, photo, 500, 1.1f); }

class VectorPaths : public testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { setVectorPaths(true); }

  void expectSameBytes(Bytes (*work)(ImageContent *)) {
    Image photo = synthetic::loadGrey(GetParam());
    ASSERT_TRUE(ImageContent::isGreyFloat(photo.get()));
    scalar_and_vector::expectSameBytes([&] { return work(photo.get()); });
  }
};

TEST_P(VectorPaths, FiltersAndSamplingMatchTheScalarLoops) { expectSameBytes(filtersAndSampling); }

TEST_P(VectorPaths, RecursiveGaussianFiltersMatchTheScalarLoops) {
  expectSameBytes(recursiveGaussian);
}

TEST_P(VectorPaths, HessianAffineRegionsMatchTheScalarLoops) { expectSameBytes(hessianAffine); }
TEST_P(VectorPaths, HarrisAffineRegionsMatchTheScalarLoops) { expectSameBytes(harrisAffine); }

INSTANTIATE_TEST_SUITE_P(Photos, VectorPaths,
                         testing::Values("HappyFish.png", "home.pgm", "smarties.png"),
                         [](const testing::TestParamInfo<std::string> &info) {
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace
