#ifndef LEARN_TABLES_TRAININGSAMPLES_H
#define LEARN_TABLES_TRAININGSAMPLES_H

#include <string>
#include <vector>

#include "descriptors/descriptorTables.h"
#include "tools/learn-tables/rawDescriptors.h"
#include "tools/learn-tables/sampleStatistics.h"

class ImageContent;

// Patch sides: the feature tool's descriptor loop, and the layout that fills
// every value of the gradient-PCA tables.
const int kToolPatchSize = 31;
const int kGradientPcaPatchSize = 41;

// The raw vectors of every learnt table's input, over many regions.
struct TrainingSamples {
  SampleSet steerable{kRawSteerable};
  SampleSet invariants{kRawInvariants};
  SampleSet moments{kRawMoments};
  SampleSet complexFilters{kRawComplex};
  SampleSet gloh{kGlohFilled};  // the GLOH values that can be non-zero
  SampleSet shapeContext{ShapeSize};
  SampleSet gradientPca{GPLEN};
  size_t regions = 0;  // detected regions (each may give several patches)
};

// Detects the regions of the photo and adds the raw vectors of every
// patch: 31 x 31 patches for the tool's families, 41 x 41 for gradient PCA.
void addPhotoSamples(ImageContent *grey, TrainingSamples &samples);

// The .png photos of a folder, sorted by name.
std::vector<std::string> listPhotos(const std::string &folder);

// Samples of all photos in order. False (with a message) when a photo
// cannot be read. Progress goes to the error stream when verbose.
bool collectSamples(const std::vector<std::string> &photos, TrainingSamples &samples,
                    bool verbose);

#endif
