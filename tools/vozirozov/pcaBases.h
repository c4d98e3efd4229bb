#ifndef VOZIROZOV_PCABASES_H
#define VOZIROZOV_PCABASES_H

// Principal-component bases of descriptor lists: estimation by the cyclic
// Jacobi eigen-decomposition of the scatter matrix, projection, and text
// files of PCA vectors. A basis is a mean of D floats and K rows of D floats
// (row-major), rows by decreasing eigenvalue.
//
// PCA vector file, one number per line: the mean count, the mean values,
// the basis count (K x D), the basis values.

#include "voziRecord.h"

class Matrix;
class Vector;

// Estimates the basis of the list's descriptors (mean into mean[D], basis
// into basis[K * D]), then centres and projects every record onto the K
// rows. Refuses, changing nothing: fewer than 100 records, K = 0, K > D, a
// record that is missing or of another size than the first. Returns true
// when the basis was estimated.
bool estimatePcaBase(VoziList &list, float *mean, float *basis, unsigned K);

// Projects every record: its values minus the mean, times each of the K
// basis rows (rows as long as the record's size), become its K values.
void projectFeatures(VoziList &list, const float *mean, const float *basis, int K);

// Eigenvalues (decreasing) and eigenvectors (matching columns) of a
// symmetric matrix; the input is not changed. Ends the process through
// Matrix::error when 50 sweeps do not converge.
void jacobi(const Matrix &a, Vector &eigenvalues, Matrix &eigenvectors);
// Sorts the eigenvalues into decreasing order (a later one first among
// equals) and swaps the eigenvector columns alike.
void sortEigenvectors(Vector &eigenvalues, Matrix &eigenvectors);

// Reads a PCA vector file into two new arrays (the caller deletes them with
// delete[]). False, with a message and nothing created, for a file that
// cannot be opened or whose counts its values do not fill.
bool loadPcaVectors(const char *name, float *&mean, unsigned &meanCount, float *&basis,
                    unsigned &basisCount);
// False, with "Saving error ", when the file cannot be written.
bool savePcaVectors(const char *name, const float *mean, unsigned meanCount, const float *basis,
                    unsigned basisCount);

#endif
