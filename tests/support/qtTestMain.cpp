// main() of the Qt tests: GoogleTest inside one QApplication. Without a
// platform chosen by the caller the tests run offscreen, so that they need no
// display (CTest sets the same; this covers direct runs and test listing).
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no Qt.
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
