/*
 * Narrows the text QLocale gives to a single char.
 */
#include "app/support/decimal_separator.h"

#include <QLocale>
#include <QString>

namespace zorit::ui {

namespace {
constexpr char kFallbackSeparator = '.';
constexpr char16_t kLastAsciiCode = 0x7F;
}  // namespace

char DecimalSeparatorOf(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  // The size test comes first, so front() never meets an empty string; U+066B, one character above
  // 0x7F, gives '.'.
  if (separator.size() != 1 || separator.front().unicode() > kLastAsciiCode) {
    return kFallbackSeparator;
  }
  return static_cast<char>(separator.front().unicode());
}

char UserDecimalSeparator() {
  return DecimalSeparatorOf(QLocale());
}

}  // namespace zorit::ui
