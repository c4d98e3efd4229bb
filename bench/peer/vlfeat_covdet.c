/* Benchmark peer: VLFeat's covariant detector (Hessian or Harris, affine
 * adaptation, dominant orientations) with SIFT descriptors on normalised
 * patches, one thread, descriptors written as text.
 *   vlfeat_covdet hessian|harris-laplace IMAGE.pgm OUT.txt
 * Built and run only by bench/peer/bench.sh. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
#include <vl/generic.h>
#include <vl/covdet.h>
#include <vl/sift.h>
#include <vl/imopv.h>

/* Binary PGM (P5, 8 bit) into floats in [0,1]. */
static float *readPgm(const char *path, int *width, int *height) {
  /* Parses the header as the magic "P5" followed by width, height and maximum value, and accepts
     only a maximum of 255, so each pixel is one byte. */
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  int w, h, maxval;
  if (fscanf(f, "P5 %d %d %d", &w, &h, &maxval) != 3 || maxval != 255) { fclose(f); return NULL; }
  /* Skips the single whitespace byte after the maximum value, which fscanf leaves unread; without
     it the raster would start one byte early. */
  fgetc(f);
  unsigned char *bytes = malloc((size_t)w * h);
  float *image = malloc(sizeof(float) * (size_t)w * h);
  if (fread(bytes, 1, (size_t)w * h, f) != (size_t)w * h) { fclose(f); return NULL; }
  fclose(f);
  /* Maps each byte to [0,1]; for example, 128 becomes about 0.502. */
  for (size_t i = 0; i < (size_t)w * h; ++i) image[i] = bytes[i] / 255.0f;
  free(bytes);
  *width = w;
  *height = h;
  return image;
}

int main(int argc, char **argv) {
  if (argc != 4) { fprintf(stderr, "usage: %s hessian|harris-laplace IMAGE.pgm OUT.txt\n", argv[0]); return 2; }
  /* One thread, so that the timings compare with single-threaded peers. */
  vl_set_num_threads(1);
  int width, height;
  float *image = readPgm(argv[2], &width, &height);
  if (!image) { fprintf(stderr, "cannot read %s\n", argv[2]); return 1; }
  /* Any first argument other than "harris-laplace" selects the Hessian detector. */
  VlCovDet *covdet = vl_covdet_new(strcmp(argv[1], "harris-laplace") == 0 ? VL_COVDET_METHOD_HARRIS_LAPLACE
                                                                  : VL_COVDET_METHOD_HESSIAN);
  vl_covdet_put_image(covdet, image, width, height);
  vl_covdet_detect(covdet);
  /* Drops features too near the border (margin 2.0) before the costlier affine and orientation
     steps run. */
  vl_covdet_drop_features_outside(covdet, 2.0);
  vl_covdet_extract_affine_shape(covdet);
  /* Affine shape comes first, then orientations; the feature list is read only after both have
     run, so count and features reflect them. */
  vl_covdet_extract_orientations(covdet);

  const vl_size count = vl_covdet_get_num_features(covdet);
  const VlCovDetFeature *features = vl_covdet_get_features(covdet);
  /* The patch is side = 2*15+1 = 31 pixels square and covers 7.5 frame units on each side of the
     centre, so step = 0.5 frame units per pixel. */
  const vl_index resolution = 15;
  const double extent = 7.5, smoothing = 1.0;
  const vl_size side = 2 * resolution + 1;
  const double step = extent / resolution;
  float *patch = malloc(sizeof(float) * side * side);
  float *gradient = malloc(sizeof(float) * 2 * side * side);
  float descriptor[128];
  VlSiftFilt *sift = vl_sift_new(16, 16, 1, 3, 0);
  vl_sift_set_magnif(sift, 3.0);
  FILE *out = fopen(argv[3], "w");
  if (!out) { fprintf(stderr, "cannot write %s\n", argv[3]); return 1; }
  /* The header gives the descriptor length and the feature count; then each feature gets one line
     with x, y, the 2x2 frame matrix and 128 integers. */
  fprintf(out, "128\n%lu\n", (unsigned long)count);
  for (vl_size i = 0; i < count; ++i) {
    const VlFrameOrientedEllipse frame = features[i].frame;
    vl_covdet_extract_patch_for_frame(covdet, patch, resolution, extent, smoothing, frame);
    /* Writes the gradient magnitude and angle interleaved (stride 2) into gradient, in the layout
       the SIFT call reads. */
    vl_imgradient_polar_f(gradient, gradient + 1, 2, 2 * side, patch, side, side, side);
    /* The bin scale is 7.5 / (3*5/2) / 0.5 = 2 patch pixels; the angle π/2 is passed as the
       orientation. */
    vl_sift_calc_raw_descriptor(sift, gradient, descriptor, side, side, resolution, resolution,
                                extent / (3.0 * (4 + 1) / 2) / step, VL_PI / 2);
    fprintf(out, "%g %g %g %g %g %g", frame.x, frame.y, frame.a11, frame.a12, frame.a21, frame.a22);
    /* Scales each value by 512, caps it at 255 and truncates it; for example, 0.3 gives 153.6,
       written as 153. */
    for (int k = 0; k < 128; ++k) fprintf(out, " %d", (int)fminf(512.0f * descriptor[k], 255.0f));
    fputc('\n', out);
  }
  fclose(out);
  fprintf(stderr, "%lu features\n", (unsigned long)count);
  vl_sift_delete(sift);
  free(gradient);
  free(patch);
  vl_covdet_delete(covdet);
  free(image);
  return 0;
}
