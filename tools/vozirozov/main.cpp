// vozirozov: the PCA feature tool. Reads one image, detects regions with one
// of five scale-space detectors or loads regions from a feature file,
// describes them and writes its own feature records.
#include <iostream>

int main(int argc, char **argv) {
  (void)argv;
  if (argc < 2) {
    std::cout << "usage: vozirozov -i image.png [options]" << std::endl;
    return -1;
  }
  return 0;
}
