#ifndef RECOGNITION_DESCRIBINGAHEAD_H
#define RECOGNITION_DESCRIBINGAHEAD_H

// Regions described on a thread of its own while the caller goes on (its
// loops share the workers with the caller's): the image's kept
// descriptions then hold their places for the later describePoints calls
// that need them, which find them made instead of making them. What is
// described ahead and never asked for changes no result.

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "recognition/outside/model/cueExtraction.h"

class DescribingAhead {
 public:
  typedef std::vector<std::pair<CueValues, std::vector<InterestPoint>>> Work;
  DescribingAhead(const FloatPlane &grey, Work work);
  ~DescribingAhead();  // waits for the thread
  DescribingAhead(const DescribingAhead &) = delete;
  DescribingAhead &operator=(const DescribingAhead &) = delete;

  // Returns once every region is described (or given up on); the
  // descriptions stay kept until this object goes.
  void wait();

 private:
  FloatPlane grey_;
  Work work_;
  std::vector<std::shared_ptr<void>> kept_;
  std::thread worker_;
};

#endif
