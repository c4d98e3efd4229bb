#ifndef LEARN_TABLES_RAWDESCRIPTORS_H
#define LEARN_TABLES_RAWDESCRIPTORS_H

// The values the tables are learnt from: the descriptor families' own steps
// up to the point at which each applies a learnt table (descriptors/
// rawStages.h), so that the learnt values never depend on the tables that
// are being replaced. The table tests compare the families with these
// stages followed by the compiled tables.

#include "descriptors/rawStages.h"

class ImageContent;

// GLOH histogram (ESiftSize values) of the patch gradients after its
// mean-absolute normalisation, before the projection with esift_pca_avg /
// esift_pca_base.
void rawGloh(ImageContent *patch, float *out);

#endif
