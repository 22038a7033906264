#pragma once
// Every text a bump test's judgement says, in one place, so the panel and
// zorit say the same. Numbers show with the given decimal separator.

#include <chrono>
#include <string>

namespace zorit::bump_texts {

std::string NoReadings();
std::string NotReached(double peak, double needed, double gas, double share,
                       std::chrono::milliseconds limit, char decimalSeparator);
std::string AlarmNotReached(bool lower, double threshold, std::chrono::milliseconds limit,
                            char decimalSeparator);
std::string AlarmLate(bool lower, double threshold, double seconds, std::chrono::milliseconds limit,
                      char decimalSeparator);
std::string NotRecovered(double baseline, double band, std::chrono::milliseconds limit,
                         char decimalSeparator);
// How a test that did not run to its end is kept and shown.
std::string Interrupted(const std::string& why);

// "годен", "не годен", "прервано", as the records show a bump test.
inline constexpr const char* kBumpPassed = "годен";
inline constexpr const char* kBumpFailed = "не годен";
inline constexpr const char* kBumpInterrupted = "прервано";

}  // namespace zorit::bump_texts
