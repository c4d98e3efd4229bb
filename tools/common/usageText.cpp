/*
 * Writes shared usage text line by line to a given stream: the descriptor switches with their
 * similarity notes, the input, output and drawing options, two example command lines that insert
 * the program name, then the two feature file layouts and the squared-distance formula.
 * printDescriptorUsage ends by calling printFileFormats, so a caller that wants both calls only
 * the first.
 */
#include "tools/common/usageText.h"

#include <ostream>

void printDescriptorUsage(const char *program, std::ostream &out) {
  // A static array of literals, so adding an option means adding one entry; each line is ended
  // with std::endl, which also flushes the stream.
  static const char *const kLines[] = {
      "     -stf  - steerable filters,  similarity= ",
      "     -sift - sift,  similarity=",
      "     -gloh - extended sift,  similarity= ",
      "     -mom  - moments,  similarity= ",
      "     -dinv - differential invariants,  similarity= ",
      "     -cf   - complex filters,  similarity=",
      "     -sc   - shape context,  similarity=45000 ",
      "     -spin - spin,  similarity= ",
      "     -pca  - gradient pca,  similarity=",
      "     -cc - cross correlation,  similarity=",
      "     -i image.pgm  - input image pgm, ppm, png",
      "     -p1 image.pgm.points - input regions format 1",
      "     -p2 image.pgm.points - input regions format 2",
      "     -o1 out.desc - saves descriptors in out.desc output format1",
      "     -o2 out.desc - saves descriptors in out.desc output format2",
      "     -noangle - computes rotation variant descriptors (no rotation esimation)",
      "     -DR - draws regions in out.desc.png",
      "     -c 255 - draws points in grayvalue [0,...,255]",
  };
  for (const char *line : kLines) out << line << std::endl;
  out << "example:\n     " << program << " -stf -i image.png -p1 image.png.points -DR "
      << std::endl;
  out << "               " << program << "-harlap -gloh -i image.png  -DR " << std::endl
      << std::endl;
  printFileFormats(out);
}

void printFileFormats(std::ostream &out) {
  // In the format 2 entry, adjacent literals are joined by the compiler into one output line.
  static const char *const kLines[] = {
      " file format 1:",
      "vector_dimension",
      "nb_of_descriptors",
      "x y a b c desc_1 desc_2 ......desc_vector_dimension",
      "",
      "where a(x-u)(x-u)+2b(x-u)(y-v)+c(y-v)(y-v)=1 ",
      "",
      " file format 2:",
      "vector_dimension",
      "nb_of_descriptors",
      "x y cornerness scale angle point_type laplacian extremum_type mi11 mi12 mi21 mi22 "
      "desc_1 ...... desc_vector_dimension",
      "",
      "distance=(descA_1-descB_1)^2+...+(descA_vector_dimension-descB_vector_dimension)^2",
  };
  for (const char *line : kLines) out << line << std::endl;
}
