#ifndef TESTS_SUPPORT_SCALARANDVECTOR_H
#define TESTS_SUPPORT_SCALARANDVECTOR_H

// Runs a piece of work once with the AVX2 paths forbidden and once allowed
// and expects the same bytes from both (header only: it uses GoogleTest).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/vectorPaths.h"

namespace scalar_and_vector {

// The bytes of everything a run produced.
using Bytes = std::vector<unsigned char>;

inline void append(Bytes &run, const void *data, size_t bytes) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  run.insert(run.end(), p, p + bytes);
}

inline void appendImage(Bytes &run, const ImageContent &image) {
  append(run, image.fel[0], image.size() * sizeof(float));
}

// work() returns the bytes of one run. Skips the test where the processor
// has no AVX2; leaves the vector paths allowed.
template <class Work>
void expectSameBytes(Work work) {
  setVectorPaths(false);
  ASSERT_FALSE(vectorPathsEnabled());
  const Bytes scalar = work();
  setVectorPaths(true);
  if (!vectorPathsEnabled()) GTEST_SKIP() << "no AVX2 on this processor";
  const Bytes vector = work();
  ASSERT_GT(scalar.size(), 0u);
  ASSERT_EQ(scalar.size(), vector.size());
  EXPECT_TRUE(std::memcmp(scalar.data(), vector.data(), scalar.size()) == 0);
}

}  // namespace scalar_and_vector

#endif
