#ifndef LEARN_TABLES_SYMMETRICEIGEN_H
#define LEARN_TABLES_SYMMETRICEIGEN_H

#include <vector>

// Eigenvalues and eigenvectors of a real symmetric matrix by Householder
// reduction to tridiagonal form and the implicit QL iteration, in double
// precision. The steps run in a fixed order without any randomness, so the
// same input gives the same bits on the same machine and compiler.
struct EigenSystem {
  int dim = 0;
  std::vector<double> values;   // the `count` largest eigenvalues, descending
  std::vector<double> vectors;  // row k (dim values) belongs to values[k]
};

// a: dim x dim row-major, symmetric (only the full matrix is read). Returns
// the `count` largest eigenvalues (ties keep the solver's order) with unit
// eigenvectors, each signed so that its entry of largest magnitude (the
// first such entry on a tie) is positive. Returns false when the QL
// iteration does not converge.
bool symmetricEigen(std::vector<double> a, int dim, int count, EigenSystem &out);

#endif
