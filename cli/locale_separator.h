#pragma once
// The decimal separator of the user's regional settings, as the panel takes
// it: a comma on a Russian-language system, a point in the C locale.

namespace zorit::cli {

// Reads the numeric locale of the environment (LC_ALL, LC_NUMERIC, LANG) and
// puts the program's own back to "C", so no other conversion in the program
// depends on it. '.' when that locale is not installed or its separator is
// not one ASCII character.
char LocaleDecimalSeparator();

}  // namespace zorit::cli
