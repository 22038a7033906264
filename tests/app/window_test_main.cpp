// The main of a window test program: the one QApplication, then the tests.

#include "tests/app/window_fixture.h"

int main(int argc, char** argv) {
  return zorit::test::RunWindowTests(argc, argv);
}
