#include "recognition/imageRun.h"

#include "ImageContent/parallelFor.h"

namespace {
thread_local ImageRun *t_run = nullptr;
}  // namespace

ImageRunScope::ImageRunScope(ImageRun &run) : m_saved(t_run) {
  // The loops of a run's steps may run on other threads: they work for the
  // same run.
  static const bool shared = (shareThreadState([]() -> void * { return t_run; },
                                               [](void *r) { t_run = static_cast<ImageRun *>(r); }),
                              true);
  (void)shared;
  t_run = &run;
}

ImageRunScope::~ImageRunScope() { t_run = m_saved; }

ImageRun *ImageRunScope::current() { return t_run; }
