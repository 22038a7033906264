/*
 * Splits a text into a leading number and a unit, converts the number strictly and scales it to
 * whole milliseconds through the unit table.
 */
#include "cli/duration_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace zorit::cli {
namespace {

constexpr double kLongestMilliseconds = 24.0 * 3600.0 * 1000.0;

constexpr std::array<std::pair<std::string_view, double>, 4> kUnits = {{
    {"ms", 1.0},
    {"min", 60000.0},
    {"s", 1000.0},
    {"", 1000.0},
}};

}  // namespace

std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  const auto numberEnd = text.find_first_not_of("0123456789.");
  const std::string_view number = text.substr(0, numberEnd);
  const std::string_view unit =
      numberEnd == std::string_view::npos ? std::string_view() : text.substr(numberEnd);
  // Refuses "s", ".5" and "5." alike: a digit must stand at both ends of the number.
  if (number.empty() || number.front() == '.' || number.back() == '.') return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                            std::chars_format::fixed);
  // In "1.2.3" the conversion stops at the second point, short of the end, and the text is
  // refused.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  for (const auto& [name, milliseconds] : kUnits) {
    if (unit != name) continue;
    // "2.5s" gives 2.5 × 1000 = 2500. The limit is tested before the cast, so the value fits a
    // long long.
    const double total = std::round(value * milliseconds);
    if (total > kLongestMilliseconds) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(total));
  }
  return std::nullopt;
}

}  // namespace zorit::cli
