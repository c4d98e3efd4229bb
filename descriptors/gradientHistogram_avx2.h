#ifndef DESCRIPTORS_GRADIENTHISTOGRAM_AVX2_H
#define DESCRIPTORS_GRADIENTHISTOGRAM_AVX2_H

// The AVX2 step of the gradient histogram: orientation positions of the
// samples, four at a time, bit for bit those of the scalar step in
// gradientHistogram.cpp. Call only when vectorPathsEnabled().
//
// For every sample k in [first, count) with weights[k] != 0:
// o = orientations[k] - angle is turned into [0, twoPi] by whole steps of
// twoPi (double arithmetic, float results) and
// positions[k] = (float)((float)oriBins * o / twoPi); a sample whose position
// is above 1e6 in size gets weight 0. Samples of weight 0 are left alone.
// Stops at the first group of four holding a sample that is not finite or is
// far outside one turn (|o| > 64), which the scalar step takes, and at the
// last whole group. Returns the first sample not done.
__attribute__((target("avx2"))) int orientationPositionsAvx2(const float *orientations,
                                                             float *weights, float *positions,
                                                             int first, int count, float angle,
                                                             int oriBins, double twoPi);

// Spreads the samples k in [first, count) of non-zero weight in order, as
// the scalar step (spreadSample) does, bit for bit: with io = the
// orientation position's integer part (rounded toward minus infinity),
// fo = position - io, r0 = w (1 - fr), r1 = w fr, the cells (ir, ic),
// (ir, ic + 1), (ir + 1, ic), (ir + 1, ic + 1) get (r0 (1 - fc), r0 fc,
// r1 (1 - fc), r1 fc) times 1 - fo in bin io and times fo in bin io + 1.
// cellOffsets holds the four cells' offsets in hist of each sample (-1 for
// a cell outside the grid, which gets nothing), cellKeys one number per
// cell quadruple. Stops before the first sample whose bins are not io and
// io + 1 inside [0, oriBins) (oriBins below 64), which the scalar step
// wraps, and returns it (count when all are done). Consecutive samples of
// the same cells and bins are summed in registers, in order, and stored
// once.
__attribute__((target("avx2"))) int spreadSamplesAvx2(float *hist, const float *weights,
                                                      const float *positions,
                                                      const float *rowFractions,
                                                      const float *colFractions,
                                                      const int *cellKeys,
                                                      const int *cellOffsets, int first,
                                                      int count, int oriBins);

// The same for histograms of eight bins a cell (cells OriSize = 8 floats
// apart), which also takes the samples of bin 7 (whose next bin is 0): the
// four cells of consecutive samples are summed in registers, in order, and
// stored once. Stops before a sample whose io lies outside [0, 7].
// hist holds histLength floats (all the cells the offsets name).
__attribute__((target("avx2"))) int spreadSamplesEightBinsAvx2(
    float *hist, int histLength, const float *weights, const float *positions,
    const float *rowFractions, const float *colFractions, const int *cellKeys,
    const int *cellOffsets, int first, int count);

#endif
