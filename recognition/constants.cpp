/*
 * Defines the names, data directories and lookup tables that constants.h declares. The home
 * directory and silhouette set are read once, during static initialization, from the environment
 * with the build's values as fallback, and the directory strings are built from the resulting
 * home.
 */
#include "constants.h"

#include <cstdlib>
#include "recognition/outside/io/fileNames.h"

namespace {

// A variable that is set wins even when empty; only an unset one falls back to builtIn.
QString setting(const char *environmentName, const char *builtIn) {
  const char *v = std::getenv(environmentName);
  return qtName(v ? v : builtIn);
}

QString homeDirectory() {
  QString home = setting("REVOVAV_DIR_HOME", REVOVAV_DIR_HOME);
  // An empty home, whether from the build or from an empty variable, means the working directory.
  if (home.isEmpty())
    home = "./";
  // Example: REVOVAV_DIR_HOME=/data gives "/data/", so DIR_IMAGES becomes "/data/images".
  if (!home.endsWith('/'))
    home += '/';
  return home;
}

} // namespace

// Defined above the other directories because their initializers read it, and objects in one file
// are initialized in the order of their definitions.
const QString DIR_HOME = homeDirectory();
const QString DIR_IMAGES = DIR_HOME + "images";
const QString DIR_CODEBOOKS = DIR_HOME + "codebooks";
const QString DIR_RESULTS = DIR_HOME + "results";
// An empty REVOVAV_SILHOUETTE_SET leaves this path ending in the silhouettes folder with its
// trailing slash.
const QString DIR_SILHOUETTES = DIR_HOME + "images/training-data/pedestrians/silhouettes/" +
                                setting("REVOVAV_SILHOUETTE_SET", REVOVAV_SILHOUETTE_SET);

const QString STR_NAME = "Vodozodiv";
const QString STR_VERSION = REVOVAV_VERSION;

// Each table's length is fixed by its NUM_ constant in the header, so an added name needs that
// count raised as well.
const char *const NAMES_FEATURE[NUM_FEATURE_NAMES] = {
    "Patch", "Patch2", "SF",   "SIFT", "GLOH",   "Mom",    "DI",
    "CF",    "SC",     "Spin", "GPCA", "Patch3", "SURF64", "SURF128"};

const char *const NAMES_PATCHEXT[NUM_PATCHEXT_NAMES] = {
    "uniform", "Harris", "HarLap",    "HesLap", "LDoG", "eDoG",   "HarAff",
    "HesAff",  "MSER",   "HarHesLap", "MSER2",  "SURF", "EdgeLap"};

// Parallel to COL_COLORNAME: the same index gives a colour and its printed name.
const Qt::GlobalColor COL_DETECTION[NUM_DETECTION_COLOURS] = {
    Qt::green,     Qt::yellow,   Qt::blue,    Qt::red,      Qt::cyan,
    Qt::magenta,   Qt::white,    Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
    Qt::darkRed,   Qt::darkCyan, Qt::darkMagenta, Qt::gray};

const char *const COL_COLORNAME[NUM_DETECTION_COLOURS] = {
    "green",  "yellow", "blue",    "red",    "cyan",  "magenta", "white",
    "dk grn", "dk ylw", "dk blue", "dk red", "dk cn", "dk mag",  "gray"};

const char *const usage =
    "USAGE: revovav [OPTIONS]\n"
    "\n"
    "     -nw       : no gui\n"
    "     -par FILE : load parameters from FILE\n"
    "     -t   T    : set recognition threshold to T\n"
    "     -minsc S  : set min detection scale to S (rel. to training scale)\n"
    "     -maxsc S  : set max detection scale to S (rel. to training scale)\n"
    "     -nomdl    : disable MDL hypothesis selection stage\n"
    "     -imagesc S: image scale factor for ground plane calculation\n"
    "     -worldsc S: world scale factor for ground plane calculation\n"
    "     -det FILE : load detector from FILE\n"
    "                 (can occur several times to add more detectors)\n"
    "     -img FILE : process single image from FILE\n"
    "     -idl FILE : process a set of test images from IDL FILE\n"
    "     -out FILE : result IDL file for output\n"
    "     -odir DIR : result directory for detailed output\n"
    "     -timings F: enable (F=1) or disable (F=0) timing output\n"
    "     -q        : quiet mode (no text output)\n"
    "     -v        : verbose output\n"
    "     -vv       : very verbose output\n"
    "     \n";
