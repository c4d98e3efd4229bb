#ifndef DETECTORS_REGIONPEAKS_H
#define DETECTORS_REGIONPEAKS_H

// Looking at a resampled patch around one region: the response peak nearest
// to the patch centre with the second-moment matrix measured there, and the
// orientation of an adapted region in its normalised frame. Patches are square
// grey float images (the peak searches find nothing in any other); the centre
// is (c, c) with c = rows / 2, and a peak offset (dx, dy) is column and row of
// the peak minus c.

#include "features/corner.h"

class ImageContent;
class Matrix;

// Peak of the scale-normalised |Hessian determinant| (scale sD) nearest to
// the centre, strictly above its 8 neighbours and 200, within rows and
// columns 5..n-6 and closer than half the patch width. Returns 1 and fills mu
// (getMi at the peak) when found; else 0 with dx = dy = 0 and mu unchanged.
int peakpick(ImageContent *patch, Matrix *mu, int &dx, int &dy, float sD, float sI);

// Mode 0: peak of the Harris response (derivation sD, integration sI, weight
// alpha) nearest to the centre within rows and columns 3..n-4; mu is the
// smoothed second-moment matrix at the peak, or at the centre when there is
// none (result 0). Other modes: mu at the centre by point smoothing, dx and
// dy untouched, result 1.
int harris_mi(ImageContent *patch, Matrix *mu, int &dx, int &dy, float sD, float sI, float alpha,
              int mode);

// The sD-normalised gradient products gx^2, gy^2 and gx gy of the patch (the
// recursive first derivatives at scale sD times sD), into three images of the
// patch's size. Returns false, writing nothing, when an image is missing or
// of another size.
bool gradientProducts(ImageContent *patch, float sD, ImageContent *gxx, ImageContent *gyy,
                      ImageContent *gxy);

// Second-moment matrix of the patch at (column x, row y): the sD-normalised
// gradient products smoothed at sI by the point filter.
void getMi(ImageContent *patch, Matrix *mu, int x, int y, float sI, float sD);

// Orientation of the adapted region in its normalised frame: a 61 x 61 patch
// warped through the region's shape, photometrically normalised, and the
// angle image of its gradient; sets the record's angle (always finite).
void computeAngle(ImageContent *image, CornerDescriptor *record);

// Histogram orientation of every record, with progress output.
void computeAngle(ImageContent *image, FeatureList &list);

#endif
