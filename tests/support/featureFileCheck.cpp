/*
 * Reads a feature file strictly: a descriptor length line, a count line, then one record per line
 * whose numbers must all parse and match the expected field count. The first failure stops reading
 * and is described in problem, and ok is set only once every record and the count agree.
 */
#include "tests/support/featureFileCheck.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Parses one number of a feature file ("C" conventions); false for text
// that is not a whole finite number.
bool finiteNumber(const std::string &token, double &value) {
  char *end = nullptr;
  value = std::strtod(token.c_str(), &end);
  // An unmoved end rejects an empty or non-numeric token, a non-NUL end rejects trailing text such
  // as "1.5x", and isfinite rejects "inf" and "nan".
  return end != token.c_str() && *end == '\0' && std::isfinite(value);
}

}  // namespace

FeatureFile readFeatureFile(const std::string &path, int fixedFields) {
  FeatureFile f;
  std::ifstream in(path);
  std::string line;
  if (!in) {
    f.problem = "cannot open " + path;
    return f;
  }
  if (!std::getline(in, line) || !(std::istringstream(line) >> f.length) || f.length < 0) {
    f.problem = "bad descriptor length line";
    return f;
  }
  if (!std::getline(in, line) || !(std::istringstream(line) >> f.count)) {
    f.problem = "bad count line";
    return f;
  }
  // With fixedFields 5, a length of 128 needs 133 numbers, while lengths 0 and 1 both need just 5.
  const size_t fields = (size_t)(fixedFields + (f.length > 1 ? f.length : 0));
  while (std::getline(in, line)) {
    std::istringstream tokens(line);
    std::string token;
    std::vector<double> values;
    while (tokens >> token) {
      double v;
      if (!finiteNumber(token, v)) {
        f.problem = "not a finite number: " + token;
        return f;
      }
      values.push_back(v);
    }
    if (values.size() != fields) {
      f.problem = "record " + std::to_string(f.records.size()) + " has " +
                  std::to_string(values.size()) + " numbers instead of " + std::to_string(fields);
      return f;
    }
    f.records.push_back(values);
  }
  if ((long)f.records.size() != f.count) {
    f.problem = "header count " + std::to_string(f.count) + " but " +
                std::to_string(f.records.size()) + " records";
    return f;
  }
  f.ok = true;
  return f;
}
