#pragma once
// A bump test with every field set, as zorit bump --record keeps one: for
// the tests that store, list, export and print bump tests.

#include <string>

#include "records/bump_record.h"

namespace zorit::test {

// Passed, or failed short of the reading's share of the way to the gas.
inline BumpRecord SampleBump(const std::string& time, const std::string& tag, int channel,
                             bool passed) {
  BumpRecord r;
  r.time = time;
  r.tag = tag;
  r.channel = channel;
  r.channelName = "CH4";
  r.channelType = 1;
  r.technician = "Иванов И. И.";
  r.gasConcentration = 2.5;
  r.gasUnit = "% НКПР";
  r.gasLot = "L-0917";
  r.gasExpires = "2027-06-30";
  r.alarmThreshold = 1.0;
  r.timeLimitMs = 30000;
  r.recoveryLimitMs = 60000;
  r.baseline = 0.02;
  r.baselineBand = 0.1;
  r.peak = 2.48;
  r.t50 = 5.6;
  r.t90 = 18.7;
  r.alarm = 3.0;
  r.recovery = 21.0;
  r.removedAtMs = 3000;
  r.result = passed ? kBumpPassedKey : kBumpFailedKey;
  r.reason = passed ? "" : "показание не дошло до 80 % газа";
  r.curve = {{1000, 0.31}, {2000, std::nullopt}, {3000, 0.92}, {4050, 1.2}};
  r.intervalDays = 14;
  r.program = "zorit";
  r.version = "1.0.0";
  return r;
}

}  // namespace zorit::test
