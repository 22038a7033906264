#include "sim/gas_exposure.h"

#include <algorithm>
#include <cmath>

namespace zorit::sim {
namespace {

double Seconds(std::chrono::milliseconds time) {
  return std::chrono::duration<double>(time).count();
}

}  // namespace

GasExposure::GasExposure(const GasSupply& supply) : supply_(supply) {}

void GasExposure::Switch(bool on, std::chrono::milliseconds at) {
  // After every change made at the same time, so the last one made wins.
  const auto place = std::upper_bound(changes_.begin(), changes_.end(), at,
                                      [](auto time, const Change& c) { return time < c.at; });
  changes_.insert(place, Change{at, on});
}

bool GasExposure::Toggle(std::chrono::milliseconds at) {
  const bool on = !OnAt(at);
  Switch(on, at);
  return on;
}

bool GasExposure::OnAt(std::chrono::milliseconds at) const {
  bool on = false;
  for (const Change& change : changes_) {
    if (change.at > at) {
      break;
    }
    on = change.on;
  }
  return on;
}

// Between two changes the input is constant, so the lag is solved exactly
// piece by piece: the response heads for 1 while the gas is on and for 0
// while it is off, covering 1 - 1/e of the way left every time constant.
double GasExposure::ResponseAt(double seconds) const {
  const double tau = Seconds(supply_.timeConstant);
  double response = 0.0;
  bool on = false;
  double since = 0.0;
  const auto settle = [&](double until) {
    const double goal = on ? 1.0 : 0.0;
    response = tau > 0.0 ? goal + (response - goal) * std::exp(-(until - since) / tau) : goal;
  };
  for (const Change& change : changes_) {
    const double at = Seconds(change.at);
    if (at > seconds) {
      break;
    }
    settle(at);
    since = at;
    on = change.on;
  }
  settle(seconds);
  return response;
}

// The gas displaces the room air at the sensor: a good sensor ends at the
// gas's concentration whatever the room was, and the room's own wandering
// fades out as the gas takes over. A tired one moves only its share of the
// way, from either side (an oxygen sensor falls toward a lean test gas).
double GasExposure::SensedAt(double seconds, double ambient) const {
  const double target = ambient + (supply_.concentration - ambient) * supply_.sensitivity;
  return ambient + (target - ambient) * ResponseAt(seconds);
}

}  // namespace zorit::sim
