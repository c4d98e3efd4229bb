/*
 * Decides whether the AVX2 paths may run from the processor's ability and a switch whose default
 * is read once from the environment.
 */
#include "ImageContent/vectorPaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
bool allowedByEnvironment() {
  const char *value = std::getenv("FEATURETOOLS_SCALAR");
  // An unset variable, an empty value or "0" leaves the vector paths allowed; any other value
  // forbids them.
  return value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0;
}

std::atomic<bool> &allowed() {
  static std::atomic<bool> flag(allowedByEnvironment());
  return flag;
}
}  // namespace

bool vectorPathsEnabled() {
  // The processor check runs once, on the first call.
  static const bool processorHasAvx2 = __builtin_cpu_supports("avx2");
  return processorHasAvx2 && allowed().load(std::memory_order_relaxed);
}

void setVectorPaths(bool allowed_) { allowed().store(allowed_, std::memory_order_relaxed); }
