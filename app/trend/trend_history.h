#pragma once
// The readings the trend draws: each channel's concentration from every
// poll, a failed poll kept as a gap, for the longest span the trend shows.

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

#include "app/support/ring.h"
#include "device/steadiness.h"

namespace zorit::ui {

class TrendHistory {
 public:
  static constexpr int kChannels = 2;
  // An hour of polls at the fastest a technician can press the poll button
  // (two requests, each at least 300 ms after the one before), with room to
  // spare.
  static constexpr std::size_t kPointsPerChannel = 8192;

  TrendHistory();

  // channel: 0 or 1.
  void Add(int channel, const TrendPoint& point);
  const Ring<TrendPoint>& Points(int channel) const { return points_[channel]; }

  // The newest points of a channel reaching back at least `window` before
  // the newest one when the history has them, oldest first: what the
  // steadiness rule needs to judge the reading.
  std::vector<TrendPoint> Recent(int channel, std::chrono::milliseconds window) const;

  // The first index of a channel's points at or after time; Size() when none is.
  std::size_t FirstAtOrAfter(int channel, std::chrono::system_clock::time_point time) const;

 private:
  std::array<Ring<TrendPoint>, kChannels> points_;
};

}  // namespace zorit::ui
