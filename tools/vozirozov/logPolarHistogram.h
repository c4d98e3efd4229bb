#ifndef VOZIROZOV_LOGPOLARHISTOGRAM_H
#define VOZIROZOV_LOGPOLARHISTOGRAM_H

// Shape context of vozirozov: on gradient images a log-polar histogram of
// edge pixels (R rings x A sectors x O orientations; bin (r A + a) 8 + o,
// the stride 8 whatever O), on patches the shared shape-context family.

class ImageContent;
class CornerDescriptor;

// Adds weight, spread trilinearly, at ring position q, sector position s
// and orientation (radians in [0, 2 pi]). Rings outside 0..R-1 are left
// out; the last sector and the last orientation wrap to the first.
void addToHistogram2(float *hist, float weight, float orientation, float q, float s, int O,
                     int R, int A);
// One pixel: its weight times patch_mask, its orientation minus angle
// brought into [0, 2 pi]. Pixels outside the images are left out.
void addGradientSample2(float *hist, ImageContent *weights, ImageContent *orientations,
                        float angle, int row, int col, float q, float s, int O, int R, int A);
// Every pixel of the square patch around its centre h = width / 2: sector
// from the direction of the offset rotated by -angle, ring position
// ln(distance / h + 1) R.
void gradientHistogram2(float *hist, ImageContent *weights, ImageContent *orientations,
                        float angle, int O, int R, int A);

// Number of values of the gradient-image shape context: 3 rings x 4
// sectors x 8 orientations.
const int kShapeContextGradLength = 96;
// Edge pixels of the derivative images (thresholds 5 and 15) in the
// log-polar histogram at the record's angle (0 when outside [-pi, pi]),
// normalised, clipped at 0.2, renormalised and quantised to 0..255.
void computeShapeContextGrad(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                             ImageContent *orientation, CornerDescriptor *record);
// The shared shape-context family on the patch: 128-bin edge histogram,
// clipped, quantised and projected to 36 values.
int computeShapeContext2(ImageContent *patch, CornerDescriptor *record);

#endif
