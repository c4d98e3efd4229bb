#ifndef RECOGNITION_SERIESMEMORY_H
#define RECOGNITION_SERIESMEMORY_H

#include <QString>

// The pixels of the images a series may prepare side by side at once:
// kSeriesPixelBudget, and under an address-space limit (ulimit -v) no more
// than the room left holds beside the run's own mappings (about 250 bytes
// of address space a pixel of an image in flight, measured on the fish
// scene and building_800x600.png), beside the 64 MB a second heap reserves,
// the other threads' stacks and buffers and one thread's run of the largest
// image of the series (plannedLargestImage), which may run beside them:
// the image the series takes next always runs, so a limit that one image
// fits in holds the images to one at a time.
double seriesPixelBudget();

// Under an address-space limit, tells the default thread count the largest
// image a headless revovav run works on (planLargestImage): the image of
// -img (testImage), or the largest of the list -idl names (idlFile), each
// read from its header; images that cannot be read count as none. Without
// a limit nothing is read. To be called before the detectors load.
void planRunImages(const QString &testImage, const QString &idlFile);

#endif
