#pragma once
// What the simulated device received during a zorit run, one word a request,
// for matching against the requests a run should have made.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/pty_slave.h"

namespace zorit::cli::testing {

// A request as "function:start:quantity", e.g. "03:0:26".
inline std::string Summary(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 6) return "?";
  std::ostringstream text;
  text << std::hex << std::uppercase;
  text.width(2);
  text.fill('0');
  text << int(frame[1]) << std::dec << ':' << (frame[2] << 8 | frame[3]) << ':'
       << (frame[4] << 8 | frame[5]);
  return text.str();
}

// Every request received so far, separated by spaces.
inline std::string Summaries(const sim::PtySlave& slave) {
  std::string all;
  for (const auto& frame : slave.Requests()) all += (all.empty() ? "" : " ") + Summary(frame);
  return all;
}

}  // namespace zorit::cli::testing
