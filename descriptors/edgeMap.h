#ifndef DESCRIPTORS_EDGEMAP_H
#define DESCRIPTORS_EDGEMAP_H

class ImageContent;

// Edge image from x and y derivatives and their gradient magnitude (float
// images of one size): non-maximum suppression along the gradient, strong
// pixels above high, weak ones above low kept by hysteresis. out (same size)
// must be all 0 on entry; it receives the magnitude on edge pixels and 0
// elsewhere. gx, gy and mag are only read.
void edgeMap(ImageContent *gx, ImageContent *gy, ImageContent *mag, ImageContent *out, float low,
             float high);

// Front ends that compute the derivatives and the magnitude themselves:
// recursive Gaussian derivatives at scale, given derivatives, or plain
// central differences.
void edgeMapGauss(ImageContent *image, ImageContent *out, float scale, float low, float high);
void edgeMapGrad(ImageContent *gx, ImageContent *gy, ImageContent *out, float low, float high);
void edgeMapDiff(ImageContent *image, ImageContent *out, float low, float high);

#endif
