#ifndef GAUSS_IIR_GAUSS_IIR_H
#define GAUSS_IIR_GAUSS_IIR_H

// All Gaussian filters: recursive whole-image filters, fixed small kernels and
// sampled masks with point filters.
#include "gauss_iir/recursive_gauss.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/gauss_masks.h"

#endif
