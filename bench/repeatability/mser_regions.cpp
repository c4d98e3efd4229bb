// mser-regions IMAGE OUT [MSER|MSER2] [RUNS]: the maximally stable extremal
// regions of both polarities of the image as an ellipse file (format 1, the
// region ellipse itself), and the median CPU time of the detection alone
// over RUNS runs (image loading and file writing left out), printed as
// "regions N time_ms T". CPU time, not wall time: the bench machine is
// shared.
#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "detectors/mser.h"
#include "features/featureFiles.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " IMAGE OUT [MSER|MSER2] [RUNS]" << std::endl;
    return 2;
  }
  const std::string setting = argc > 3 ? argv[3] : "MSER";
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  ImageContent image(argv[1]);
  if (image.getType() == ImageContent::kEmpty || image.x() == 0 || image.y() == 0) {
    std::cerr << "cannot read " << argv[1] << std::endl;
    return 2;
  }
  image.toGRAY();
  image.char2float();
  const MserSettings settings = setting == "MSER2" ? mser2CueSettings() : mserCueSettings();

  std::vector<double> times;
  FeatureList list;
  for (int i = 0; i < runs; i++) {
    deleteCorners(list);
    const std::clock_t start = std::clock();
    mser(&image, list, settings);
    times.push_back(1000.0 * (double)(std::clock() - start) / CLOCKS_PER_SEC);
  }
  std::sort(times.begin(), times.end());
  if (!writeCorners2(list, argv[2], 1)) {
    std::cerr << "cannot write " << argv[2] << std::endl;
    return 2;
  }
  std::cout << "regions " << list.size() << " time_ms " << times[times.size() / 2] << std::endl;
  deleteCorners(list);
  return 0;
}
