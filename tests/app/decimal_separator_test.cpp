// The decimal separator the pages take from the user's regional settings.

#include "app/support/decimal_separator.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "tests/app/scoped_settings.h"

namespace zorit::ui {
namespace {

TEST(DecimalSeparator, IsTheLocalesOwnWhenASingleAsciiCharacterElseAPoint) {
  struct Case {
    QLocale locale;
    char separator;
  };
  const Case cases[] = {
      {QLocale(QLocale::Russian, QLocale::Russia), ','},
      {QLocale(QLocale::German, QLocale::Germany), ','},
      {QLocale::c(), '.'},
      {QLocale(QLocale::English, QLocale::UnitedStates), '.'},
      // The Arabic decimal separator U+066B has no single-byte form.
      {QLocale(QLocale::Arabic, QLocale::Egypt), '.'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalSeparatorOf(c.locale), c.separator) << c.locale.name().toStdString();
  }
}

TEST(DecimalSeparator, FollowsTheDefaultLocaleOnEveryCall) {
  {
    const zorit::test::ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(UserDecimalSeparator(), ',');
  }
  const zorit::test::ScopedLocale c(QLocale::c());
  EXPECT_EQ(UserDecimalSeparator(), '.');
}

}  // namespace
}  // namespace zorit::ui
