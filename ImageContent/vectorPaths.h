#ifndef IMAGECONTENT_VECTORPATHS_H
#define IMAGECONTENT_VECTORPATHS_H

// One switch for the AVX2 paths of the image sampling and the fixed-kernel
// filters. They give results bit for bit equal to the scalar loops; the
// switch lets a test or a user check exactly that. The vector paths run when
// the processor has AVX2, unless the environment variable
// FEATURETOOLS_SCALAR is set to a non-empty value other than "0", or
// setVectorPaths(false) was called.

bool vectorPathsEnabled();

// Allows (true, the default) or forbids the vector paths from now on.
void setVectorPaths(bool allowed);

#endif
