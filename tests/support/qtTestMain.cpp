// main() of the Qt tests: GoogleTest inside one QApplication. Without a
// platform chosen by the caller the tests, and the tools they start, run
// offscreen, so that they need no display.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no Qt.
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
#if defined(__SANITIZE_ADDRESS__)
  // The offscreen platform never frees the screens it makes here. Left out
  // of the leak check, they need no suppression, whose matching would
  // symbolise their stacks at every test process's exit (a tenth of a
  // second each under the sanitizers).
  __lsan_disable();
#endif
  QApplication app(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  return RUN_ALL_TESTS();
}
