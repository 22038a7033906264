// The decimal separator the pages take from the user's regional settings.

#include "app/decimal_separator.h"

#include <gtest/gtest.h>

#include <QLocale>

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
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const char russian = UserDecimalSeparator();
  QLocale::setDefault(QLocale::c());
  const char c = UserDecimalSeparator();
  QLocale::setDefault(saved);
  EXPECT_EQ(russian, ',');
  EXPECT_EQ(c, '.');
}

}  // namespace
}  // namespace zorit::ui
