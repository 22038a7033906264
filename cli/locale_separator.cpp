/*
 * Switches the process to the environment's numeric locale for one look at its decimal point, then
 * back to "C".
 */
#include "cli/locale_separator.h"

#include <clocale>
#include <cstring>

namespace zorit::cli {

char LocaleDecimalSeparator() {
  char separator = '.';
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strlen(point) == 1 &&
        static_cast<unsigned char>(point[0]) < 0x80) {
      // Copied now, because the next setlocale may overwrite the string.
      separator = point[0];
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

}  // namespace zorit::cli
