#pragma once
// The decimal separator the technician reads and types in the tables: the one
// of the user's regional settings, a comma on a Russian-language system and a
// point in the C locale.

class QLocale;

namespace zorit::ui {

// The locale's decimal separator as the text conversions take it: its one
// character when that is a single ASCII character, otherwise '.', since the
// conversions and the device's texts work with one byte per separator.
char DecimalSeparatorOf(const QLocale& locale);

// The separator of the default locale, read anew on every call so a change of
// the regional settings shows in the next texts made. The default locale
// follows the system's unless the program (or a test) set another one.
char UserDecimalSeparator();

}  // namespace zorit::ui
