#include "tools/learn-tables/learntTables.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

std::vector<float> toFloats(const std::vector<double> &v) { return std::vector<float>(v.begin(), v.end()); }

// Mean and `rows` basis rows of `width` values from the principal components
// of samples whose dimension may be smaller than width (the rest is 0).
bool projection(const SampleSet &s, int rows, int width, int threads, std::vector<float> &mean,
                std::vector<float> &basis, std::vector<double> &variance) {
  PrincipalComponents pc;
  if (!principalComponents(s, rows, threads, pc)) return false;
  mean.assign(width, 0.0f);
  basis.assign((size_t)rows * width, 0.0f);
  for (int i = 0; i < s.dim(); ++i) mean[i] = (float)pc.mean[i];
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < s.dim(); ++i)
      basis[(size_t)r * width + i] = (float)pc.eigen.vectors[(size_t)r * s.dim() + i];
  variance = pc.eigen.values;
  return true;
}

// One number: 9 significant digits, and plain 0 for both zeros.
std::string number(float v) {
  if (v == 0.0f) return "0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", (double)v);
  return buffer;
}

std::string numberDouble(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// Values separated by ", ", eight to a line, each line indented.
void writeValues(std::ostream &out, const float *v, int n, const char *indent) {
  for (int i = 0; i < n; ++i) {
    if (i % 8 == 0) out << indent;
    out << number(v[i]) << (i + 1 < n ? "," : "");
    out << ((i % 8 == 7 || i + 1 == n) ? "\n" : " ");
  }
}

void writeVector(std::ostream &out, const char *declaration, const std::vector<float> &v) {
  out << "const float " << declaration << " = {\n";
  writeValues(out, v.data(), (int)v.size(), "    ");
  out << "};\n\n";
}

void writeMatrix(std::ostream &out, const char *declaration, const std::vector<float> &m,
                 int rows, const std::vector<double> &variance) {
  const int width = (int)(m.size() / rows);
  out << "const float " << declaration << " = {\n";
  for (int r = 0; r < rows; ++r) {
    out << "    // row " << r << ": training variance " << numberDouble(variance[r]) << "\n";
    out << "    {\n";
    writeValues(out, &m[(size_t)r * width], width, "        ");
    out << "    },\n";
  }
  out << "};\n\n";
}

}  // namespace

bool learnTables(const TrainingSamples &samples, int threads, LearntTables &tables) {
  tables.stf_base = toFloats(inverseStandardDeviations(samples.steerable));
  tables.dinv_base = toFloats(inverseStandardDeviations(samples.invariants));
  tables.mom_base = toFloats(inverseStandardDeviations(samples.moments));
  tables.cf_base = toFloats(inverseStandardDeviations(samples.complexFilters));
  tables.regions = samples.regions;
  tables.patches = samples.gloh.count();
  tables.gradientPatches = samples.gradientPca.count();
  return projection(samples.gloh, ESIFT_PCA_ROWS, ESiftSize, threads, tables.esift_pca_avg,
                    tables.esift_pca_base, tables.esiftVariance) &&
         projection(samples.shapeContext, ShapeSize, ShapeSize, threads, tables.sc_pca_avg,
                    tables.sc_pca_base, tables.scVariance) &&
         projection(samples.gradientPca, PCALEN, GPLEN, threads, tables.avgs, tables.eigs,
                    tables.gradientVariance);
}

std::string tableSource(const LearntTables &t) {
  std::ostringstream out;
  out << "// Learnt descriptor tables, written by tools/learn-tables (run\n"
         "// scripts/learn-tables.sh); do not edit by hand.\n"
         "//\n"
         "// Training photos (data/training/):";
  for (size_t i = 0; i < t.photos.size(); ++i) {
    out << (i % 6 == 0 ? "\n//  " : "") << " "
        << std::filesystem::path(t.photos[i]).filename().string();
  }
  out << "\n// Regions: Hessian-affine and Harris-Laplace, " << t.regions << " in all, giving\n// "
      << t.patches << " oriented 31 x 31 patches and " << t.gradientPatches
      << " oriented 41 x 41 patches.\n"
         "//\n"
         "// stf_base, dinv_base, mom_base, cf_base: 1 / standard deviation of each value\n"
         "// of the unscaled descriptor over the 31 x 31 patches.\n"
         "// esift_pca_avg, esift_pca_base: mean and principal components of the\n"
         "// mean-absolute normalised GLOH histogram (31 x 31 patches), computed on its\n"
         "// 204 filled values; entries 204..299 are 0.\n"
         "// sc_pca_avg, sc_pca_base: mean and principal components of the quantised\n"
         "// shape-context histogram (31 x 31 patches).\n"
         "// avgs, eigs: mean and leading principal components of the normalised\n"
         "// gradient vector of 41 x 41 patches (39 x 39 pixels, dx then dy).\n"
         "// Basis rows are ordered by decreasing training variance (given above each\n"
         "// row); each row has unit length and its entry of largest magnitude positive.\n\n"
         "#include \"descriptors/descriptorTables.h\"\n\n";
  writeVector(out, "stf_base[14]", t.stf_base);
  writeVector(out, "dinv_base[12]", t.dinv_base);
  writeVector(out, "mom_base[20]", t.mom_base);
  writeVector(out, "cf_base[15]", t.cf_base);
  writeVector(out, "esift_pca_avg[ESiftSize]", t.esift_pca_avg);
  writeMatrix(out, "esift_pca_base[ESIFT_PCA_ROWS][ESiftSize]", t.esift_pca_base, ESIFT_PCA_ROWS,
              t.esiftVariance);
  writeVector(out, "sc_pca_avg[ShapeSize]", t.sc_pca_avg);
  writeMatrix(out, "sc_pca_base[ShapeSize][ShapeSize]", t.sc_pca_base, ShapeSize, t.scVariance);
  writeVector(out, "avgs[GPLEN]", t.avgs);
  writeMatrix(out, "eigs[PCALEN][GPLEN]", t.eigs, PCALEN, t.gradientVariance);
  std::string text = out.str();
  text.pop_back();  // one line break at the end of the file
  return text;
}
