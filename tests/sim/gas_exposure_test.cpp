// Test gas at a channel's sensor, on the device model with the time handed
// to it: how far the reading has gone toward the gas, and what a
// calibration taken in the gas does.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "device/register_map.h"
#include "sim/device_model.h"

namespace zorit::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Switch {
  int at;  // seconds since start
  bool on;
};

struct StepCase {
  const char* name;
  int channel;  // 0 or 1
  double concentration;
  double sensitivity;
  std::optional<int> timeConstant;  // seconds; the device's own when not given
  std::vector<Switch> switches;
  std::vector<int> toggles;  // seconds since start, after the switches are set
  int at;                    // when the reading is looked at
  // The share of the way from the room's reading to a good sensor's
  // reading in that gas.
  double share;
};

void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

DeviceModel WithGas(const StepCase& c, std::optional<milliseconds> timeConstant) {
  DeviceModel model;
  GasSupply supply{
      .channel = c.channel, .concentration = c.concentration, .sensitivity = c.sensitivity};
  if (timeConstant) supply.timeConstant = *timeConstant;
  model.SupplyGas(supply);
  for (const Switch& s : c.switches) {
    model.Gas()->Switch(s.on, seconds{s.at});
  }
  for (const int at : c.toggles) {
    model.Gas()->Toggle(seconds{at});
  }
  return model;
}

float ReadingAt(DeviceModel& model, int channel, int at) {
  model.Advance(seconds{at});
  return model.Measurements(channel).Concentration;
}

class GasStep : public ::testing::TestWithParam<StepCase> {};

// The room's reading comes from a device without gas, and a good sensor's
// full step from one in the same gas since start, with no lag and a
// sensitivity of 1, both at the same second: the room's wandering and the
// calibration line then drop out of the share.
TEST_P(GasStep, ReadingCoversItsShareOfTheStep) {
  const StepCase& c = GetParam();
  std::optional<milliseconds> tau;
  if (c.timeConstant) tau = seconds{*c.timeConstant};
  DeviceModel tested = WithGas(c, tau);
  DeviceModel room;
  StepCase goodAndQuick = c;
  goodAndQuick.sensitivity = 1.0;
  goodAndQuick.switches = {{0, true}};
  goodAndQuick.toggles = {};
  DeviceModel full = WithGas(goodAndQuick, milliseconds{0});

  const double roomReading = ReadingAt(room, c.channel, c.at);
  const double step = ReadingAt(full, c.channel, c.at) - roomReading;
  ASSERT_GT(std::abs(step), 0.5) << "a step large enough to measure a share of";
  const double reading = ReadingAt(tested, c.channel, c.at);
  EXPECT_NEAR((reading - roomReading) / step, c.share, 0.01)
      << "reading " << reading << ", room " << roomReading << ", step " << step;
  // The other channel is the room's.
  EXPECT_EQ(ReadingAt(tested, 1 - c.channel, c.at), ReadingAt(room, 1 - c.channel, c.at));
}

// Gas of 2.0 on the methane channel (above the room's 1.2, within the
// calibration's first segment) and a lean 15 on the oxygen channel (below
// its 20.9), on at 5 s; a time constant of 10 s unless a case says.
const double kOneTau = 1.0 - std::exp(-1.0);
const double kAfterThreeTauOneTauOff = (1.0 - std::exp(-3.0)) * std::exp(-1.0);
INSTANTIATE_TEST_SUITE_P(
    Cases, GasStep,
    ::testing::Values(
        StepCase{"BeforeGasOn", 0, 2.0, 1.0, 10, {{5, true}}, {}, 4, 0.0},
        StepCase{"AtGasOn", 0, 2.0, 1.0, 10, {{5, true}}, {}, 5, 0.0},
        StepCase{"OneTimeConstant", 0, 2.0, 1.0, 10, {{5, true}}, {}, 15, kOneTau},
        StepCase{"TwoPointThreeTimeConstants",
                 0,
                 2.0,
                 1.0,
                 10,
                 {{5, true}},
                 {},
                 28,
                 1.0 - std::exp(-2.3)},
        StepCase{"DefaultTimeConstantOfEightSeconds",
                 0,
                 2.0,
                 1.0,
                 std::nullopt,
                 {{5, true}},
                 {},
                 13,
                 kOneTau},
        StepCase{"TiredSensorOneTimeConstant", 0, 2.0, 0.5, 10, {{5, true}}, {}, 15, 0.5 * kOneTau},
        StepCase{"TiredSensorSettledHalfWay", 0, 2.0, 0.5, 10, {{5, true}}, {}, 200, 0.5},
        StepCase{"OneTimeConstantAfterGasOff",
                 0,
                 2.0,
                 1.0,
                 10,
                 {{5, true}, {35, false}},
                 {},
                 45,
                 kAfterThreeTauOneTauOff},
        StepCase{"BackToTheRoomLongAfterGasOff",
                 0,
                 2.0,
                 1.0,
                 10,
                 {{5, true}, {35, false}},
                 {},
                 200,
                 0.0},
        StepCase{"OxygenFallsTowardLeanGas", 1, 15.0, 1.0, 10, {{5, true}}, {}, 15, kOneTau},
        StepCase{"TiredOxygenSensorSettledHalfWay", 1, 15.0, 0.5, 10, {{5, true}}, {}, 200, 0.5},
        StepCase{"ToggledOnAndOff", 0, 2.0, 1.0, 10, {}, {5, 35}, 45, kAfterThreeTauOneTauOff},
        StepCase{"ToggledOffAfterScheduledOn",
                 1,
                 15.0,
                 1.0,
                 10,
                 {{5, true}},
                 {15},
                 25,
                 kOneTau* std::exp(-1.0)},
        StepCase{"ScheduledOnAfterAToggledOff",
                 0,
                 2.0,
                 1.0,
                 10,
                 {{5, true}, {25, true}},
                 {15},
                 35,
                 1.0 - (1.0 - kOneTau * std::exp(-1.0)) * std::exp(-1.0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A cylinder connected with its valve still closed changes nothing: every
// register of both channels is the room's, to the bit, until the gas comes.
TEST(GasBeforeOn, TheDeviceReadsAsWithoutGasUntilTheGasComes) {
  DeviceModel tested;
  tested.SupplyGas({.channel = 0, .concentration = 2.0, .sensitivity = 0.5});
  tested.Gas()->Switch(true, seconds{30});
  DeviceModel room;
  std::vector<std::uint16_t> testedBlock;
  std::vector<std::uint16_t> roomBlock;
  for (int s = 0; s < 30; ++s) {
    tested.Advance(seconds{s});
    room.Advance(seconds{s});
    ASSERT_EQ(tested.ReadInputRegisters(0, kMeasBlockRegisters, testedBlock), std::nullopt);
    ASSERT_EQ(room.ReadInputRegisters(0, kMeasBlockRegisters, roomBlock), std::nullopt);
    EXPECT_EQ(testedBlock, roomBlock) << "at " << s << " s";
  }
  tested.Advance(seconds{31});
  room.Advance(seconds{31});
  EXPECT_NE(tested.Measurements(0).AdcCounts, room.Measurements(0).AdcCounts) << "once it comes";
}

// A bump test's t90: the first refresh at which the reading has covered 90 %
// of its step comes 2.3 time constants after the gas, within the second the
// device refreshes by.
TEST(GasBumpTest, NinetyPercentAfterTwoPointThreeTimeConstants) {
  constexpr int kOn = 3;
  constexpr double kTau = 30.0;
  const StepCase c{"", 0, 2.0, 1.0, 0, {{kOn, true}}, {}, 0, 0.0};
  DeviceModel tested = WithGas(c, seconds{static_cast<int>(kTau)});
  DeviceModel full = WithGas(c, milliseconds{0});
  DeviceModel room;
  std::optional<int> t90;
  for (int s = kOn; s < kOn + 10 * static_cast<int>(kTau) && !t90; ++s) {
    const double roomReading = ReadingAt(room, 0, s);
    const double share =
        (ReadingAt(tested, 0, s) - roomReading) / (ReadingAt(full, 0, s) - roomReading);
    if (share >= 0.9) t90 = s - kOn;
  }
  ASSERT_TRUE(t90.has_value());
  EXPECT_NEAR(*t90, 2.3 * kTau, 0.03 * 2.3 * kTau);
}

// A good sensor in test gas reads the gas's concentration, not the room's:
// the room's wandering no longer shows.
TEST(GasSettled, AGoodSensorReadsTheGasSteadily) {
  for (const auto& [channel, concentration] : {std::pair{0, 2.0}, std::pair{1, 15.0}}) {
    DeviceModel model;
    model.SupplyGas({.channel = channel, .concentration = concentration});
    model.Gas()->Switch(true, seconds{0});
    for (int s = 120; s < 180; ++s) {
      EXPECT_NEAR(ReadingAt(model, channel, s), concentration, 0.03)
          << "channel " << channel << " at " << s << " s";
    }
  }
}

// A zero taken while zero gas is at the sensor makes the reading 0, and it
// stays 0 for as long as the gas does.
TEST(GasCalibration, ZeroTakenInZeroGasReadsZero) {
  for (const int channel : {0, 1}) {
    DeviceModel model;
    model.SupplyGas({.channel = channel, .concentration = 0.0});
    model.Gas()->Switch(true, seconds{10});
    ASSERT_GT(ReadingAt(model, channel, 9), 1.0) << "the room's reading before the gas";
    model.Advance(seconds{200});
    const std::array<std::uint16_t, 1> command = {0x0100};
    ASSERT_EQ(
        model.WriteHoldingRegisters(
            ChannelBase[static_cast<std::size_t>(channel)] + kCalZeroCommandRegister, command),
        std::nullopt);
    for (int s = 200; s < 260; ++s) {
      EXPECT_EQ(ReadingAt(model, channel, s), 0.0F) << "channel " << channel << " at " << s;
    }
  }
}

TEST(GasSwitches, ToggleTurnsTheGasTheOtherWayFromItsStateThen) {
  GasExposure gas({.channel = 0, .concentration = 1.0});
  gas.Switch(true, seconds{10});
  gas.Switch(false, seconds{30});
  EXPECT_FALSE(gas.OnAt(seconds{9}));
  EXPECT_TRUE(gas.Toggle(seconds{5})) << "off before the scheduled on";
  EXPECT_TRUE(gas.OnAt(seconds{7}));
  EXPECT_FALSE(gas.Toggle(seconds{20})) << "on between the scheduled switches";
  EXPECT_FALSE(gas.OnAt(seconds{25}));
  EXPECT_FALSE(gas.OnAt(seconds{40}));
  EXPECT_TRUE(gas.Toggle(seconds{40})) << "off after the scheduled off";
  EXPECT_TRUE(gas.OnAt(seconds{41}));
}

}  // namespace
}  // namespace zorit::sim
