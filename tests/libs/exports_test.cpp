// Each shared library exports the names that its callers link against.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/runTool.h"

namespace {

// -D reads the dynamic symbol table, -C demangles, and --defined-only skips symbols the library
// imports; single quotes let a path with spaces pass through the shell.
std::string dynamicSymbols(const std::string &library) {
  return commandOutput("nm -DC --defined-only '" + library + "'");
}

// A library path and the substrings that must each appear in its demangled symbol list.
struct Exports {
  const char *library;
  std::vector<std::string> names;
};

TEST(Exports, EveryLibraryExportsItsNames) {
  // Names ending in "(" match any parameter list of that function; the LIB_ macros give the built
  // library paths.
  const Exports all[] = {
      {LIB_ZEREVODOROZ,
       {"erode(", "dilate(", "opening(", "closing(", "erodeBlockMask(", "dilateBlockMask(",
        "openingBlockMask(", "closingBlockMask(", "createCircleMask(", "createCrossMask(",
        "Image<float>::Image()", "Image<float>::Image(Image<float> const&)",
        "Image<float>::Image(int, int, float const&)", "Image<float>::copy(",
        "Image<float>::width() const", "Image<float>::height() const",
        "Image<float>::operator()(int, int) const", "Image<float>::operator()(int, int)",
        "Image<float>::~Image()", "ImageData<float>::ImageData(int, int, float const&)",
        "ImageData<float>::clone() const", "ImageData<float>::~ImageData()"}},
      {LIB_DUZUDAZEVIV,
       {"OpRGBImage::OpRGBImage(QImage const&)", "OpRGBImage::copyFrom(QImage const&)",
        "OpRGBImage::getQtImage(QImage&) const", "OpRGBImage::getQtImage() const",
        "OpRGBImage::rotateRight90()", "OpRGBImage::rotateLeft90()",
        "OpRGBImage::extractRegion(int, int, int, int)", "OpRGBImage::operator=(OpRGBImage)",
        "OpRGBImage::getGrayImage() const",
        "Image<RGBPixel>::Image(int, int, RGBPixel const&)", "Image<RGBPixel>::copy(",
        "Image<RGBPixel>::operator=(Image<RGBPixel> const&)", "Image<RGBPixel>::width() const",
        "Image<RGBPixel>::height() const", "Image<RGBPixel>::operator()(int, int) const",
        "Image<RGBPixel>::operator()(int, int)", "Image<RGBPixel>::~Image()",
        "ImageData<RGBPixel>::ImageData(int, int, RGBPixel const&)",
        "ImageData<RGBPixel>::clone() const", "ImageData<RGBPixel>::~ImageData()"}},
      {LIB_RIDUVIVOZID,
       {"chstwo(double const*", "chstwo(std::vector<float", "chstwo_measure(double const*",
        "chstwo_measure(std::vector<float", "chshom(double const*", "chshom(std::vector<float",
        "powerdiv(", "gammq(double, double)", "gser(", "gcf(", "gammln(double)",
        "nrerror("}},
  };
  for (const Exports &e : all) {
    SCOPED_TRACE(e.library);
    const std::string symbols = dynamicSymbols(e.library);
    // Empty output means nm failed or the library exports nothing, so the test stops instead of
    // reporting every name as missing.
    ASSERT_FALSE(symbols.empty());
    for (const std::string &name : e.names)
      EXPECT_NE(symbols.find(name), std::string::npos) << name;
  }
}

} // namespace
