// The main of a window test program: the one QApplication, then the tests.

#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"

int main(int argc, char** argv) {
  zorit::test::InitWindowTests(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
