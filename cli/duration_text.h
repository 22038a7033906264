#pragma once
// Durations as a technician types them on the command line: "1s", "500ms",
// "2.5s", "1min", or a bare number of seconds.

#include <chrono>
#include <optional>
#include <string_view>

namespace zorit::cli {

// Nothing for a text that is not a non-negative number with one of the units
// ms, s, min (or none, meaning seconds), or that is longer than a day.
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text);

}  // namespace zorit::cli
