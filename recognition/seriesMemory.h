#ifndef RECOGNITION_SERIESMEMORY_H
#define RECOGNITION_SERIESMEMORY_H

// The pixels of the images a series may prepare side by side at once:
// kSeriesPixelBudget, and under an address-space limit (ulimit -v) no more
// than the room left beside the run's own mappings holds (about 250 bytes
// of address space a pixel of an image in flight, measured on the fish
// scene and building_800x600.png, beside the 64 MB a second heap
// reserves). The image the series takes next always runs, so a limit that
// one image fits in holds the images to one at a time.
double seriesPixelBudget();

#endif
