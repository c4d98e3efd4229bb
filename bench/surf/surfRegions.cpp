// surf-regions IMAGE OUT [THRESHOLD]: the image's SURF regions as an
// ellipse region file ("1.0", the count, then "x y a b c" a line, radius =
// the region's scale), for the repeatability bench. Prints the count and
// the detection time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "ImageContent/imageContent.h"
#include "detectors/surf.h"
#include "features/featureFiles.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IMAGE OUT [THRESHOLD]\n", argv[0]);
    return 1;
  }
  std::unique_ptr<ImageContent> image(new ImageContent(argv[1]));
  if (!image->x() || !image->y()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (image->getType() == ImageContent::kColourBytes) image->toGRAY();
  image->char2float();
  SurfSettings settings;
  if (argc > 3) settings.threshold = (float)std::atof(argv[3]);
  FeatureList regions;
  const auto start = std::chrono::steady_clock::now();
  detectSurf(image.get(), regions, settings);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ostringstream body;
  size_t written = 0;
  for (const CornerDescriptor *r : regions) written += writeEllipseRecord(*r, body, 1.0);
  std::ofstream out(argv[2]);
  out << "1.0\n" << written << "\n" << body.str();
  std::printf("%zu regions in %.3f s\n", written, seconds);
  for (CornerDescriptor *r : regions) delete r;
  return out.good() ? 0 : 1;
}
