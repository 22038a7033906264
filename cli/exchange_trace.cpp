/*
 * Builds one tab-separated trace line from an exchange record, with the time, bytes, duration and
 * outcome each turned into text.
 */
#include "cli/exchange_trace.h"

#include "device/measurement_csv.h"

namespace zorit::cli {
namespace {

// "2026-12-15T10:04:05.123+03:00" → "10:04:05.123"
std::string TimeOfDay(const ExchangeRecord& record) {
  constexpr std::size_t kTimeStart = 11;
  constexpr std::size_t kTimeLength = 12;
  return Iso8601Local(record.started, true).substr(kTimeStart, kTimeLength);
}

std::string Milliseconds(std::chrono::microseconds duration) {
  // Adding 500 before the integer division rounds to the nearest millisecond: 1499 µs gives 1,
  // 1500 µs gives 2.
  return std::to_string((duration.count() + 500) / 1000) + " мс";
}

}  // namespace

std::string TraceLine(const ExchangeRecord& record, const std::string& what) {
  std::string line = TimeOfDay(record);
  line += '\t' + what;
  line += '\t' + HexBytes(record.request);
  line += '\t' + (record.reply.empty() ? std::string("—") : HexBytes(record.reply));
  line += '\t' + Milliseconds(record.duration);
  line += '\t';
  line += record.status == 0 ? "OK" : "Error";
  const std::string reason = DescribeOutcomeWithBytes(record);
  // The reason is added only when it says more than the OK before it.
  if (reason != "OK") line += '\t' + reason;
  return line;
}

}  // namespace zorit::cli
