// Durations as typed after --interval, --wait-stable and --timeout.

#include "cli/duration_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace zorit::cli {
namespace {

using std::chrono::milliseconds;

// Runs a table of typed texts through ParseDuration and compares each result with the expected
// milliseconds, or nullopt where the text must be refused.
TEST(ParseDuration, TakesMillisecondsSecondsAndMinutes) {
  // A bare number counts as seconds, so "15" gives 15000; "0.0004s" is 0.4 ms and drops to 0, a
  // valid duration distinct from nullopt.
  const std::pair<const char*, std::optional<milliseconds>> cases[] = {
      {"1s", milliseconds{1000}},   {"15", milliseconds{15000}},
      {"500ms", milliseconds{500}}, {"2.5s", milliseconds{2500}},
      {"0", milliseconds{0}},       {"1min", milliseconds{60000}},
      {"0.0004s", milliseconds{0}}, {"24min", milliseconds{1440000}},
      {"", std::nullopt},           {"s", std::nullopt},
      {"-1s", std::nullopt},        {"1h", std::nullopt},
      {"1 s", std::nullopt},        {".5s", std::nullopt},
      {"5.s", std::nullopt},        {"1.2.3s", std::nullopt},
      {"1e3ms", std::nullopt},      {"1441min", std::nullopt},
      {"1,5s", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // EXPECT lets later rows run after a mismatch, so the streamed text identifies the failing
    // one.
    EXPECT_EQ(ParseDuration(text), expected) << text;
  }
}

}  // namespace
}  // namespace zorit::cli
