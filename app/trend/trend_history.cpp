/*
 * Keeps each channel's points in its own ring and looks them up by time, which holds good only if
 * each channel's points are added in time order.
 */
#include "app/trend/trend_history.h"

namespace zorit::ui {

TrendHistory::TrendHistory()
    : points_{Ring<TrendPoint>(kPointsPerChannel), Ring<TrendPoint>(kPointsPerChannel)} {}

void TrendHistory::Add(int channel, const TrendPoint& point) {
  points_[channel].Push(point);
}

std::vector<TrendPoint> TrendHistory::Recent(int channel, std::chrono::milliseconds window) const {
  const Ring<TrendPoint>& points = points_[channel];
  if (points.Empty()) {
    return {};
  }
  const auto reach = points.Newest().time - window;
  std::size_t first = points.Size() - 1;
  // The first point at or before reach is kept too: with the newest at 100 s and a 15 s window,
  // points at 84 s and 86 s both stay.
  while (first > 0 && points[first].time > reach) {
    --first;
  }
  std::vector<TrendPoint> recent;
  recent.reserve(points.Size() - first);
  for (std::size_t index = first; index < points.Size(); ++index) {
    recent.push_back(points[index]);
  }
  return recent;
}

std::size_t TrendHistory::FirstAtOrAfter(int channel,
                                         std::chrono::system_clock::time_point time) const {
  const Ring<TrendPoint>& points = points_[channel];
  // Points come in time order, so the first one inside the span is found by
  // halving.
  std::size_t low = 0;
  std::size_t high = points.Size();
  // Points below low are earlier than time and those from high on are not, so an empty ring gives
  // 0.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (points[middle].time < time) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace zorit::ui
