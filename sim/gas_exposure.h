#pragma once
// Test gas at one channel's sensor, as a technician applies it from a
// cylinder for a bump test or a calibration: switched on and off at given
// times, answered by the sensor with a first-order lag.

#include <chrono>
#include <vector>

namespace zorit::sim {

struct GasSupply {
  int channel = 0;             // 0 or 1
  double concentration = 0.0;  // of the test gas, in the channel's reading units
  // 1 for a good sensor; below 1 a tired one, which covers only that share
  // of the change from the room's level to the gas's.
  double sensitivity = 1.0;
  std::chrono::milliseconds timeConstant{8000};
};

class GasExposure {
 public:
  explicit GasExposure(const GasSupply& supply);

  const GasSupply& Supply() const { return supply_; }

  // The gas turned on or off at a time since start. A switch may come in
  // any order: each one holds from its time until the next one after it.
  void Switch(bool on, std::chrono::milliseconds at);
  // Turns the gas the other way from what it is at that time; tells the
  // new state.
  bool Toggle(std::chrono::milliseconds at);
  bool OnAt(std::chrono::milliseconds at) const;

  // How far the sensor has gone from the room's level toward the gas's, 0
  // to 1, at a time in seconds since start.
  double ResponseAt(double seconds) const;

  // The concentration the sensor takes for given room air at that time.
  double SensedAt(double seconds, double ambient) const;

 private:
  struct Change {
    std::chrono::milliseconds at;
    bool on;
  };
  GasSupply supply_;
  std::vector<Change> changes_;  // by time; at equal times in the order made
};

}  // namespace zorit::sim
