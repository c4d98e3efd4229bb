#ifndef IMAGECONTENT_IMAGESAMPLING_AVX2_H
#define IMAGECONTENT_IMAGESAMPLING_AVX2_H

// One output row of the affine sampling, four pixels per step with AVX2:
// out[col] for the source positions (rowX[col] + bi, rowY[col] + di), the
// same values bit for bit as the scalar loop of ImageContent::interpolate.
// `plane` is the source plane of row stride `stride`, lastCol and lastRow its
// last column and row. rowX and rowY must be x + a j and y + c j for
// consecutive j (monotone along the row: a row whose two ends are inside
// the plane skips the range tests). Returns the first column not done (all
// of a row of four or more columns, none of a shorter one). Call
// only when vectorPathsEnabled().
__attribute__((target("avx2"))) long sampleRowAvx2(const float *plane, int stride,
                                                   const double *rowX, const double *rowY,
                                                   double bi, double di, double lastCol,
                                                   double lastRow, float *out, long width);

#endif
