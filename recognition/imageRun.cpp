#include "recognition/imageRun.h"

namespace {
thread_local ImageRun *t_run = nullptr;
}  // namespace

ImageRunScope::ImageRunScope(ImageRun &run) : m_saved(t_run) { t_run = &run; }

ImageRunScope::~ImageRunScope() { t_run = m_saved; }

ImageRun *ImageRunScope::current() { return t_run; }
