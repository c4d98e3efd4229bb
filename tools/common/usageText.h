#ifndef TOOLS_COMMON_USAGETEXT_H
#define TOOLS_COMMON_USAGETEXT_H

// The parts of the usage texts the feature tools share.

#include <iosfwd>

// featcraft's and vozirozov's usage lines from the descriptor options on:
// the descriptors, the input, output and drawing options, two examples
// naming the program and the file formats.
void printDescriptorUsage(const char *program, std::ostream &out);

// The two feature file formats and the descriptor distance, as the usage
// texts end.
void printFileFormats(std::ostream &out);

#endif
