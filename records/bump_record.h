#pragma once
// One bump test of one channel as it is kept: the gas put on the sensor,
// the rule it was judged by, what the reading did, and the curve polled.
//
// Texts are UTF-8; an optional number holds nothing when it was not
// measured (no t90 of a reading that never rose, no recovery of gas never
// removed).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorit {

// A plant bump-tests a fixed detector once a month unless it says otherwise.
inline constexpr int kDefaultBumpIntervalDays = 30;

// One poll of the curve: milliseconds since gas applied, and the reading;
// nothing for a poll that failed.
struct BumpCurvePoint {
  std::int64_t ms = 0;
  std::optional<double> value;
  bool operator==(const BumpCurvePoint&) const = default;
};

// How a bump test ended, as the store keeps it.
inline constexpr const char* kBumpPassedKey = "passed";
inline constexpr const char* kBumpFailedKey = "failed";
inline constexpr const char* kBumpInterruptedKey = "interrupted";

struct BumpRecord {
  std::int64_t id = 0;  // given by the store; 0 before the record is added

  std::string time;  // ISO 8601 local time with its offset, when the gas was applied
  std::string tag;
  int channel = 1;
  std::string channelName;  // "Название" as read before the test
  int channelType = 0;      // "Тип канала" as read before the test
  std::string technician;   // optional

  double gasConcentration = 0.0;
  // Optional, as the cylinder's label states it ("% НКПР", "% об.", "ppm"):
  // the device reads in its channel's units and says nothing of them.
  std::string gasUnit;
  std::string gasLot;       // optional
  bool gasLotNone = false;  // stated to carry no lot
  std::string gasExpires;   // optional, "YYYY-MM-DD"

  // The rule.
  double reachShare = 0.8;
  std::optional<double> alarmThreshold;  // nothing: not checked
  std::int64_t timeLimitMs = 60000;
  std::int64_t recoveryLimitMs = 120000;

  double baseline = 0.0;
  double baselineBand = 0.0;
  std::optional<double> peak;
  std::optional<double> t50;       // seconds
  std::optional<double> t90;       // seconds
  std::optional<double> alarm;     // seconds from gas applied
  std::optional<double> recovery;  // seconds from gas removed
  // Milliseconds from gas applied to gas removed; nothing: never removed.
  std::optional<std::int64_t> removedAtMs;

  std::string result = kBumpInterruptedKey;  // kBumpPassedKey, kBumpFailedKey, kBumpInterruptedKey
  std::string reason;                        // Russian; empty when passed
  // False while the exposure was under way: the row written before the gas
  // went on, left so when the program ended before the test did.
  bool finished = true;
  std::vector<BumpCurvePoint> curve;

  // Days from this test to the channel's next one, as set for the tag.
  int intervalDays = kDefaultBumpIntervalDays;
  std::string program;
  std::string version;

  bool operator==(const BumpRecord&) const = default;
};

// "годен", "не годен" or "прервано"; a row never finished is "прервано".
const char* BumpResultText(const BumpRecord& record);

// The curve as the store keeps it: per point the milliseconds since the
// point before and the reading in thousandths less the last reading's, as
// variable-length integers (zigzag for the signs), so a minute at 1 Hz takes
// a few hundred bytes. A reading rounds to a thousandth.
std::vector<std::uint8_t> EncodeBumpCurve(const std::vector<BumpCurvePoint>& curve);
// Back from those bytes; throws std::runtime_error for bytes that are not one.
std::vector<BumpCurvePoint> DecodeBumpCurve(const std::vector<std::uint8_t>& bytes);

}  // namespace zorit
