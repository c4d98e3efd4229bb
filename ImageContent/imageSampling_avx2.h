#ifndef IMAGECONTENT_IMAGESAMPLING_AVX2_H
#define IMAGECONTENT_IMAGESAMPLING_AVX2_H

// Rows of the affine sampling, four pixels per step with AVX2: out[r][col]
// for the source position (rowX[col] + b i, rowY[col] + d i), i = r -
// centreRow (b i and d i in double), the same values bit for bit as the
// scalar loop of ImageContent::interpolate. `plane` is the source plane of
// row stride `stride`, lastCol and lastRow its last column and row. rowX
// and rowY must be x + a j and y + c j for consecutive j (monotone along a
// row: a row whose two ends are inside the plane skips the range tests).
// Samples every row of four or more columns and returns true; does nothing
// and returns false for fewer. Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) bool sampleRowsAvx2(const float *plane, int stride,
                                                    const double *rowX, const double *rowY,
                                                    float b, float d, long centreRow,
                                                    double lastCol, double lastRow,
                                                    float *const *out, long rows, long width);

#endif
