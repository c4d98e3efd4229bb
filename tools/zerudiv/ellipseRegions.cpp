/*
 * Writes regions as text ellipse files. writeEllipseRegion turns one record into "u v a b c"
 * through regionToEllipse. writeEllipseRegions formats every line in memory first, then writes the
 * "1.0" line, the count of regions written and the body.
 */
#include "ellipseRegions.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

#include "features/featureFiles.h"

bool writeEllipseRegion(std::ostream &out, const CornerDescriptor &region) {
  // A non-finite position or a failed conversion returns false with nothing written to out.
  if (!std::isfinite(region.x) || !std::isfinite(region.y)) return false;
  double a, b, c;
  if (!regionToEllipse(region.mi11, region.mi12, region.mi21, region.mi22, region.cornerScale, a,
                       b, c))
    return false;
  out << region.x << ' ' << region.y << ' ' << a << ' ' << b << ' ' << c;
  return true;
}

bool writeEllipseRegions(const FeatureList &list, const std::string &name, std::size_t *written) {
  // The lines are formatted first so that the count line can tell the
  // regions actually written.
  std::ostringstream body;
  // The classic locale keeps '.' as the decimal separator whatever the global locale is.
  body.imbue(std::locale::classic());
  std::size_t count = 0;
  for (std::size_t i = 0; i < list.size(); i++) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    // Null entries and regions that fail get the warning and are left out of the count.
    if (list[i] && writeEllipseRegion(line, *list[i])) {
      body << line.str() << '\n';
      count++;
    } else {
      std::cout << "warning: region " << i << " not written to " << name
                << ": it holds a value that is not finite or a degenerate shape" << std::endl;
    }
  }
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  // When the file cannot be opened, the result is false and *written is left untouched.
  if (!file) return false;
  file.imbue(std::locale::classic());
  file << "1.0\n" << count << '\n' << body.str();
  file.close();
  // written is set before the fail check, so it can be set even when the result is false.
  if (written) *written = count;
  return !file.fail();
}
