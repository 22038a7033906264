#include "link/port_name_order.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zorit {
namespace {

// At most nine digits count, so the number always fits a long.
constexpr std::size_t kMaxNumberDigits = 9;

std::pair<std::string, long> NaturalKey(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) {
    --digits;
  }
  const std::string number = name.substr(digits).substr(0, kMaxNumberDigits);
  return {name.substr(0, digits), number.empty() ? 0 : std::stol(number)};
}

}  // namespace

void SortPortNamesNaturally(std::vector<std::string>& names) {
  std::ranges::sort(names, {}, NaturalKey);
}

}  // namespace zorit
