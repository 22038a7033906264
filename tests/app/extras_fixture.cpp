/*
 * Extends the pages fixture's set-up with scripted file answers.
 */
#include "tests/app/extras_fixture.h"

#include <gtest/gtest.h>

namespace zorit::test {

void ExtrasTest::SetUp() {
  // A failure returns here, skipping the base set-up.
  ASSERT_TRUE(Ready());
  PagesTest::SetUp();
  AnswerFor(Extras());
}

}  // namespace zorit::test
