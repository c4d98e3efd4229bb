#ifndef DESCRIPTORS_CROSSCORRELATION_H
#define DESCRIPTORS_CROSSCORRELATION_H

class ImageContent;
class CornerDescriptor;

// Cross-correlation descriptor: the patch smoothed at sigma = step
// (step = patch width / CCSize) and sampled on a CCSize x CCSize grid at
// rows and columns step, 2 step, ..., minus the mean of the samples.
// CCSize x CCSize values, row by row.
int computeCrossCorrelation(ImageContent *patch, CornerDescriptor *record);

#endif
