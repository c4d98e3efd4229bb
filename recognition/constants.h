#ifndef RECOGNITION_CONSTANTS_H
#define RECOGNITION_CONSTANTS_H

// Names, directories and tables that every part of revovav shares. The data
// home directory and the silhouette data-set folder are settings of the
// installation: the build's REVOVAV_DIR_HOME and REVOVAV_SILHOUETTE_SET,
// overridden by the environment variables of the same names. DIR_HOME always
// ends in "/"; the directories built from it carry no trailing "/".

#include <QColor>
#include <QString>

extern const QString DIR_HOME;
extern const QString DIR_IMAGES;
extern const QString DIR_CODEBOOKS;
extern const QString DIR_RESULTS;
extern const QString DIR_SILHOUETTES;

extern const QString STR_NAME;
extern const QString STR_VERSION;

const int NUM_FEATURE_NAMES = 14;
const int NUM_PATCHEXT_NAMES = 13;
const int NUM_DETECTION_COLOURS = 14;
extern const char *const NAMES_FEATURE[NUM_FEATURE_NAMES];
extern const char *const NAMES_PATCHEXT[NUM_PATCHEXT_NAMES];
extern const Qt::GlobalColor COL_DETECTION[NUM_DETECTION_COLOURS];
extern const char *const COL_COLORNAME[NUM_DETECTION_COLOURS];

// The usage text printed by -h.
extern const char *const usage;

#endif
