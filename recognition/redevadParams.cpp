// Parameter files: only the window's section header is written; loading
// reads nothing and says so.
#include "redevad.h"

#include "ImageContent/report.h"
#include "programFrame/outputFiles.h"
#include "recognition/constants.h"
#include "recognition/outside/widgets/fileDialogs.h"

#include <fstream>
#include "recognition/outside/io/fileNames.h"

namespace {
const char *const PARAMS_FILTER = "Parameter file (*.params)";
}

void REDEvad::saveParams(std::string sFileName, bool /*bVerbose*/) {
  // A name that cannot be written is passed over without a word.
  if (!canWriteOutput(sFileName))
    return;
  writeOutput(sFileName, [](const char *path) {
    std::ofstream out(path);
    out << "\n*** Section zaveduva-interface ***\n";
    out.close();
    return !out.fail();
  });
}

void REDEvad::saveParams(bool bVerbose) {
  const QString name =
      FileDialogs::getSaveFileName(this, "Save parameters", DIR_CODEBOOKS, PARAMS_FILTER);
  if (!name.isEmpty())
    saveParams(localName(name), bVerbose);
}

void REDEvad::loadParams(std::string sFileName, bool /*bVerbose*/) {
  reportOut() << "  Loading no main interface parameters..." << std::endl;
  reportOut() << "    (file was '" << sFileName << "')" << std::endl;
}

void REDEvad::loadParams(bool bVerbose) {
  const QString name =
      FileDialogs::getOpenFileName(this, "Load parameters", DIR_CODEBOOKS, PARAMS_FILTER);
  if (!name.isEmpty())
    loadParams(localName(name), bVerbose);
}
