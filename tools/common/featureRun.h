#ifndef TOOLS_COMMON_FEATURERUN_H
#define TOOLS_COMMON_FEATURERUN_H

// The steps the feature tools (featcraft, vozirozov, dorozuzud) share, each
// with its messages on standard output: reading the image, checking the
// outputs, loading a region file, saving the feature file and the drawing.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

#include "features/featureFiles.h"
#include "programFrame/outputFiles.h"

class ImageContent;

// The image as a grey float plane, or null (after "error reading image:
// NAME") when it cannot be read or has no pixel.
ImageContent *readGreyImage(const std::string &name);

// Whether every named output (empty names are skipped) can be written;
// "error opening NAME" for the first that cannot.
bool outputsWritable(std::initializer_list<std::string> names);

// Reads the region file `name` through load (a loadCorners-style reader):
// "error opening NAME" when it cannot be opened, "error reading NAME:
// PROBLEM" when it is no feature file. After the tool announced the file on
// the current line (`announced`), these messages start on a new line.
bool readRegionFile(const std::string &name, bool announced,
                    const std::function<FeatureFileReading(const char *path)> &load);

// "saving N feaures in output file: NAME", then the file written whole by
// write(path) into the run's outputs, which keep it until they are
// committed together with the drawing.
bool saveFeatures(OutputSet &outputs, const std::string &name, std::size_t count,
                  const std::function<bool(const char *path)> &write);

// "drawing points in: NAME", then the drawing written whole by draw(path)
// into the run's outputs.
bool saveDrawing(OutputSet &outputs, const std::string &name,
                 const std::function<bool(const char *path)> &draw);

// True, after "warning: region at (X, Y) dropped: outside the image" on the
// error stream, when the centre lies outside the image's pixels (x from 0 to
// the width, y from 0 to the height): nothing of the image lies around it
// to describe.
bool refuseRegionOutside(const ImageContent &image, float x, float y);

// Removes (and deletes) the regions of a loaded region file whose centre
// lies outside the image, each with the warning above; the others keep
// their order.
template <class List>
void dropRegionsOutside(const ImageContent &image, List &list) {
  List kept;
  for (auto *r : list) {
    if (r && !refuseRegionOutside(image, r->x, r->y))
      kept.push_back(r);
    else
      delete r;
  }
  list.swap(kept);
}

// featcraft's and vozirozov's region file: "loading points from NAME... ",
// the file read by load(path, list, format1) and its record count; with
// noangle every record's angle is set to 0. False (reported) on a problem.
template <class List>
bool loadPointsFile(const std::string &name, int format1, bool noangle, List &list,
                    FeatureFileReading (*load)(const char *, List &, int)) {
  std::cout << "loading points from " << name << "... ";
  if (!readRegionFile(name, true, [&](const char *path) { return load(path, list, format1); }))
    return false;
  std::cout << list.size() << std::endl;
  if (noangle)
    for (auto *r : list) r->angle = 0.0f;
  return true;
}

#endif
