#ifndef DOROZUZUD_DRIVERS_H
#define DOROZUZUD_DRIVERS_H

// The descriptor drivers of dorozuzud: one generic driver that runs a
// family's per-region computation over a whole region list, and the table
// of the ten families the command line offers.

#include <iostream>

#include "features/corner.h"
#include "tools/dorozuzud/regionDescriptors.h"

class ImageContent;

struct DescriptorDriver {
  const char *option;        // command-line switch, e.g. "-sift"
  const char *extension;     // output name extension, e.g. "sift"
  const char *progressName;  // start of the progress field, e.g. "\rsift descriptor "
  const char *progressTail;  // blanks after the count
  RegionComputation compute;
  const float *scaleTable;   // values multiplied by it after the computation, or null
  int length;                // descriptor length
};

// The ten families in the order of the usage text's table.
extern const DescriptorDriver kDescriptorDrivers[];
extern const int kDescriptorDriverCount;

// The driver of a command-line switch, or null.
const DescriptorDriver *findDescriptorDriver(const char *option);

// Runs the family over every region of the list, in list order, each on a
// work record that is a copy of the region, and copies the result back.
// Progress goes to progress as "\r<name><i> of <n><tail>" fields on one
// line, then a line end. Regions the family could not describe, and
// regions without a sound window (a warning on the error stream), are
// removed from the list and deleted, so every remaining region carries
// this family's descriptor.
void runDescriptorDriver(ImageContent *image, FeatureList &list, const DescriptorDriver &driver,
                         std::ostream &progress = std::cout);

// The local jet (15 values) at every region's own position and scale in
// the image itself; progress "\rcompute <i>    " without a count or a
// final line end. Not offered on the command line.
void computeLocalJetDescriptors(ImageContent *image, FeatureList &list,
                                std::ostream &progress = std::cout);

#endif
