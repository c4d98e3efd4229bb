#ifndef DESCRIPTORS_DESCRIPTORTABLES_H
#define DESCRIPTORS_DESCRIPTORTABLES_H

// Size constants and the process-wide constant tables of the descriptor
// families. Every table is compiled in and never written.

// Spin image.
const int SpinNbRings = 5;   // distance rings
const int SpinNbGrLev = 10;  // intensity levels

// SIFT gradient histogram.
const int IndexSize = 4;  // spatial cells per side
const int OriSize = 8;    // orientation bins; also the cell stride of every histogram
const int SiftSize = 128;
const int IndexSigma = 1;
const int MagFactor = 2;
const float MaxIndexVal = 0.2f;  // clipping value

// Gradient PCA.
const int GPLEN = 3042;  // input length: 39 x 39 pixels x (dx, dy)
const int PCALEN = 36;   // output length

// GLOH.
const int EIndexSize = 5;
const int LEIndexSize = 3;
const int EOriSize = 12;
const int ESiftSize = 300;   // 5 x 5 x 12
const int LESiftSize = 108;  // 3 x 3 x 12
const float EMaxIndexVal = 0.2f;
const int ESIFT_PCA_ROWS = 200;  // basis rows held; the descriptor uses 128
const int ESIFT_PCA_DIM = 128;

// Polar variant.
const int CRadIndexSize = 3;
const int CAngIndexSize = 4;
const int COriSize = 8;
const int CSiftSize = 96;
const float CMaxIndexVal = 0.2f;

// Shape context.
const int SIndexSize = 4;
const int SOriSize = 8;
const int ShapeSize = 128;
const int SIndexSigma = 1;
const int SMagFactor = 2;
const float SMaxIndexVal = 0.2f;
const int SC_PCA_DIM = 36;

// Kernels.
const int gsize = 20;  // half size of the derivative kernels
const int ksize = 20;  // half size of the complex-filter kernels
const int KERNEL_SIDE = 41;

// Cross correlation.
const int CCSize = 9;  // sampling grid side

// Sampled derivatives of the Gaussian exp(-(x^2 + y^2) / (2 s^2)), s = 20/3,
// rounded to 6 decimals. Element [row][column] belongs to the offset
// (x, y) = (column - 20, row - 20): x along image columns, y along rows.
// Derivatives along y are read with row and column exchanged
// (e.g. LY[r][c] = LX[c][r]).
extern const double LX[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXX[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXY[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXXX[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXXY[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXXXX[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXXXY[KERNEL_SIDE][KERNEL_SIDE];
extern const double LXXYY[KERNEL_SIDE][KERNEL_SIDE];

// Complex filters K_mn (m >= n, m + n <= 6): real parts Kr and imaginary
// parts Ki, same layout as the derivative kernels. K_mm is real.
extern const double Kr00[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr11[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr22[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr33[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr10[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki10[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr21[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki21[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr32[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki32[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr20[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki20[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr31[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki31[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr42[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki42[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr30[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki30[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr41[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki41[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr40[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki40[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr51[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki51[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr50[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki50[KERNEL_SIDE][KERNEL_SIDE];
extern const double Kr60[KERNEL_SIDE][KERNEL_SIDE];
extern const double Ki60[KERNEL_SIDE][KERNEL_SIDE];
// Normaliser of the complex filters: the sum of the disc-windowed Gaussian
// envelope they are built from.
extern const double sumMask;

// Learnt tables (row-major; [rows][values per row]). Per-dimension scales of
// the short descriptors.
extern const float stf_base[14];
extern const float dinv_base[12];
extern const float mom_base[20];
extern const float cf_base[15];
// GLOH projection: mean of the raw 300-value histogram and 200 basis rows
// (entries 204..299 are 0: the histogram never writes them).
extern const float esift_pca_avg[ESiftSize];
extern const float esift_pca_base[ESIFT_PCA_ROWS][ESiftSize];
// Shape-context projection.
extern const float sc_pca_avg[ShapeSize];
extern const float sc_pca_base[ShapeSize][ShapeSize];
// Gradient PCA: mean gradient vector (39 x 39 pixels row by row, dx then dy)
// and the eigenvectors, row j giving output j.
extern const float avgs[GPLEN];
extern const float eigs[PCALEN][GPLEN];

#endif
