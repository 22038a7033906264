/*
 * Checks the simulated device through its register reads and writes and through its typed blocks,
 * which must agree with each other. The tests cover the default channels, the register ranges
 * served and refused, block writes, calibration commands, live readings and readings set by hand.
 * Time moves only when a test calls Advance, which takes the device's time and not a step, so each
 * result is repeatable. Each test builds its own DeviceModel, so nothing carries over from one to
 * the next. Channels are counted from zero here, with their blocks at registers 0 and 32.
 */
#include "sim/device_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A refused read fails the calling test here but does not stop it; the caller goes on with
// whatever values holds.
std::vector<std::uint16_t> Holding(const DeviceModel& model, std::uint16_t start,
                                   std::uint16_t count) {
  std::vector<std::uint16_t> values;
  EXPECT_EQ(model.ReadHoldingRegisters(start, count, values), std::nullopt);
  return values;
}

std::vector<std::uint16_t> Input(const DeviceModel& model, std::uint16_t start,
                                 std::uint16_t count) {
  std::vector<std::uint16_t> values;
  EXPECT_EQ(model.ReadInputRegisters(start, count, values), std::nullopt);
  return values;
}

std::uint16_t Base(int channel) {
  return ChannelBase[static_cast<std::size_t>(channel)];
}

TEST(DeviceModelDefaults, ChannelsDifferAndCarryLatinAndCyrillicNames) {
  const DeviceModel model;
  const ParamBlock first = model.Parameters(0);
  const ParamBlock second = model.Parameters(1);
  EXPECT_EQ(first.Name, "CH4");
  EXPECT_EQ(second.Name, "Окс");
  EXPECT_NE(first.ChannelType, second.ChannelType);
  EXPECT_NE(first.CalConc, second.CalConc);
  EXPECT_NE(Holding(model, 0, kParamBlockRegisters), Holding(model, 32, kParamBlockRegisters));
  for (const ParamBlock& block : {first, second}) {
    // A usable calibration: three distinct points rising in both counts and concentration.
    EXPECT_LT(block.AdcCalZero, block.AdcCalValue);
    EXPECT_LT(block.AdcCalValue, block.AdcCalValue2);
    EXPECT_LT(0.0F, block.CalConc);
    EXPECT_LT(block.CalConc, block.CalConc2);
    // The second threshold lies further out than the first on each side; only the lower pair may
    // coincide.
    EXPECT_LE(block.LowerThreshold2, block.LowerThreshold1);
    EXPECT_LT(block.UpperThreshold1, block.UpperThreshold2);
  }
}

// An empty expected means the request is served.
struct RangeCase {
  enum Kind { kReadInput, kReadHolding, kWriteHolding } kind;
  std::uint16_t start;
  std::uint16_t count;
  std::optional<ModbusException> expected;
};

// A name that reads as the request: "ReadInputFrom32Count14".
std::string CaseName(const RangeCase& c) {
  // Indexed by Kind, so the names must stay in the order of the enumerators.
  static constexpr const char* kKinds[] = {"ReadInput", "ReadHolding", "WriteHolding"};
  return std::string(kKinds[c.kind]) + "From" + std::to_string(c.start) + "Count" +
         std::to_string(c.count);
}

// GoogleTest finds this by its name and prints the case readably in failures instead of as raw
// bytes.
void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << CaseName(c);
}

class DeviceModelRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DeviceModelRange, ServesTheMapAndRefusesTheRest) {
  DeviceModel model;
  const RangeCase& c = GetParam();
  std::vector<std::uint16_t> values;
  std::optional<ModbusException> result;
  switch (c.kind) {
    case RangeCase::kReadInput:
      result = model.ReadInputRegisters(c.start, c.count, values);
      break;
    case RangeCase::kReadHolding:
      result = model.ReadHoldingRegisters(c.start, c.count, values);
      break;
    case RangeCase::kWriteHolding:
      // The value 7 is arbitrary, as only the answer to the write is checked.
      result = model.WriteHoldingRegisters(c.start, std::vector<std::uint16_t>(c.count, 7));
      break;
  }
  EXPECT_EQ(result, c.expected);
  if (!c.expected && c.kind != RangeCase::kWriteHolding) {
    EXPECT_EQ(values.size(), c.count);
  }
}

using E = ModbusException;
// Each channel serves 14 input registers (0 to 13, 32 to 45) and 26 holding registers (0 to 25, 32
// to 57), and a request must fit inside one block: 31 with count 2 starts in the gap, and 0 with
// count 46 runs across it. Start 0xFFFF with count 2 ends at 0x10001, which cut to 16 bits would
// be 1 and look like channel 1. Modbus allows at most 125 registers in a read and 123 in a write,
// so 126 and 124 are bad values; the count is judged before the address, since those requests
// overrun the block too.
INSTANTIATE_TEST_SUITE_P(
    Map, DeviceModelRange,
    ::testing::Values(RangeCase{RangeCase::kReadInput, 0, 14, std::nullopt},
                      RangeCase{RangeCase::kReadInput, 32, 14, std::nullopt},
                      RangeCase{RangeCase::kReadInput, 13, 1, std::nullopt},
                      RangeCase{RangeCase::kReadInput, 45, 1, std::nullopt},
                      RangeCase{RangeCase::kReadInput, 0, 15, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 14, 1, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 31, 2, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 46, 1, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 0, 46, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 0xFFFF, 2, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadInput, 0, 0, E::IllegalDataValue},
                      RangeCase{RangeCase::kReadInput, 0, 126, E::IllegalDataValue},
                      RangeCase{RangeCase::kReadHolding, 0, 26, std::nullopt},
                      RangeCase{RangeCase::kReadHolding, 32, 26, std::nullopt},
                      RangeCase{RangeCase::kReadHolding, 14, 2, std::nullopt},
                      RangeCase{RangeCase::kReadHolding, 26, 1, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadHolding, 58, 1, E::IllegalDataAddress},
                      RangeCase{RangeCase::kReadHolding, 0, 0, E::IllegalDataValue},
                      RangeCase{RangeCase::kWriteHolding, 0, 26, std::nullopt},
                      RangeCase{RangeCase::kWriteHolding, 57, 1, std::nullopt},
                      RangeCase{RangeCase::kWriteHolding, 20, 10, E::IllegalDataAddress},
                      RangeCase{RangeCase::kWriteHolding, 58, 1, E::IllegalDataAddress},
                      RangeCase{RangeCase::kWriteHolding, 0, 0, E::IllegalDataValue},
                      RangeCase{RangeCase::kWriteHolding, 0, 124, E::IllegalDataValue}),
    [](const auto& info) { return CaseName(info.param); });

TEST(DeviceModelWrite, BlockWriteReadsBackBitForBit) {
  DeviceModel model;
  // Odd patterns a typed value never gives: a NaN, FF name bytes, 80 00.
  std::vector<std::uint16_t> block(kParamBlockRegisters);
  for (std::size_t r = 0; r < block.size(); ++r) {
    // Gives each register a value of its own, so registers swapped or shifted would show: register
    // 1 gets 0x1112 and register 16 gets 0x1121. The largest, 0xEEFC at register 14, still fits 16
    // bits.
    block[r] = static_cast<std::uint16_t>(0x1111 * (r % 15) + r);
  }
  block[2] = 0xFFFF;
  block[3] = 0x7FBF;
  block[19] = 0xFFFF;
  block[20] = 0xFFFF;
  block[23] = 0x8000;
  // These are the command registers, which read back as zero whatever was written, so only zeros
  // can pass the comparison of the whole block.
  block[16] = block[17] = block[18] = 0;
  const auto channel1Before = Holding(model, 0, kParamBlockRegisters);

  ASSERT_EQ(model.WriteHoldingRegisters(32, block), std::nullopt);

  EXPECT_EQ(Holding(model, 32, kParamBlockRegisters), block);
  EXPECT_EQ(Holding(model, 0, kParamBlockRegisters), channel1Before);
  // Register 23 holds this field, and its 0x8000 must come out unsigned, not as -32768.
  EXPECT_EQ(model.Parameters(1).AdcCalZero, 32768);
}

// A write of the whole block passes over command registers 16 to 18 as well. Had one of them run
// as a command, the current counts would have replaced one of the three calibration counts given
// here.
TEST(DeviceModelWrite, ZeroCommandRegistersInABlockWriteCalibrateNothing) {
  DeviceModel model;
  model.Advance(seconds{5});
  ParamBlock block = model.Parameters(0);
  block.AdcCalZero = 111;
  block.AdcCalValue = 2111;
  block.AdcCalValue2 = 3111;
  block.CalConc = 10.0F;
  const ParamImage image = EncodeParamBlock(block);
  std::vector<std::uint16_t> registers;
  for (unsigned r = 0; r < kParamBlockRegisters; ++r) {
    registers.push_back(GetInt16Field(image, r));
  }

  ASSERT_EQ(model.WriteHoldingRegisters(0, registers), std::nullopt);

  const ParamBlock stored = model.Parameters(0);
  EXPECT_EQ(stored.AdcCalZero, 111);
  EXPECT_EQ(stored.AdcCalValue, 2111);
  EXPECT_EQ(stored.AdcCalValue2, 3111);
  // The reading follows the new calibration line at once.
  const MeasBlock meas = model.Measurements(0);
  // The line runs from 0 at 111 counts to 10 at 2111, so the divisor is 2111 - 111 = 2000; 1111
  // counts would read 5.
  EXPECT_NEAR(meas.Concentration, (meas.AdcCounts - 111.0) * 10.0 / 2000.0, 1e-4);
}

struct CalibrationCase {
  int channel;
  std::uint16_t commandRegister;  // within the block
  bool handSetReadings;
};

// "Channel2Register17HandSet".
std::string CaseName(const CalibrationCase& c) {
  return "Channel" + std::to_string(c.channel + 1) + "Register" +
         std::to_string(c.commandRegister) + (c.handSetReadings ? "HandSet" : "Live");
}

void PrintTo(const CalibrationCase& c, std::ostream* out) {
  *out << CaseName(c);
}

class DeviceModelCalibration : public ::testing::TestWithParam<CalibrationCase> {};

// Where each command stores the counts, and what the reading becomes.
unsigned AdcRegisterOf(std::uint16_t command) {
  // Commands 16, 17 and 18 store into registers 23, 24 and 25, the last three of the block.
  return command + 7U;
}
// The counts just taken become the calibration point itself, so the reading must land on that
// point's concentration: zero, CalConc or CalConc2.
float TargetOf(const ParamBlock& block, std::uint16_t command) {
  if (command == kCalZeroCommandRegister) return 0.0F;
  return command == kCalValueCommandRegister ? block.CalConc : block.CalConc2;
}

TEST_P(DeviceModelCalibration, CommandTakesTheCountsAndSetsTheReading) {
  const CalibrationCase& c = GetParam();
  DeviceModel model;
  const auto now = seconds{17};
  model.Advance(now);
  if (c.handSetReadings) {
    // The live block is changed in one field and put back, so the command has to take these 1000
    // counts instead of the generated ones.
    MeasBlock block = model.Measurements(c.channel);
    block.AdcCounts = 1000;
    model.SetMeasurements(c.channel, block);
  }
  const std::uint16_t counts = model.Measurements(c.channel).AdcCounts;
  const auto before = Holding(model, Base(c.channel), kParamBlockRegisters);

  const std::array<std::uint16_t, 1> command = {0x0100};
  ASSERT_EQ(model.WriteHoldingRegisters(Base(c.channel) + c.commandRegister, command),
            std::nullopt);

  const auto after = Holding(model, Base(c.channel), kParamBlockRegisters);
  // Exactly one register may differ. The command register is among those that must not, so the
  // command leaves no trace of itself there.
  for (unsigned r = 0; r < kParamBlockRegisters; ++r) {
    if (r == AdcRegisterOf(c.commandRegister)) {
      EXPECT_EQ(after[r], counts);
    } else {
      EXPECT_EQ(after[r], before[r]) << "register " << r;
    }
  }
  const float target = TargetOf(model.Parameters(c.channel), c.commandRegister);
  EXPECT_EQ(model.Measurements(c.channel).Concentration, target);
  // 17.9 s is still second 17, and live readings change only on whole seconds, so the target must
  // hold.
  model.Advance(now + milliseconds{900});
  EXPECT_EQ(model.Measurements(c.channel).Concentration, target) << "within the same second";
  // The other channel's block is untouched.
  const int other = 1 - c.channel;
  // A newly built model supplies the default to compare with.
  EXPECT_EQ(model.Parameters(other).AdcCalZero, DeviceModel().Parameters(other).AdcCalZero);
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, DeviceModelCalibration,
    ::testing::Values(CalibrationCase{0, 16, false}, CalibrationCase{0, 17, false},
                      CalibrationCase{0, 18, false}, CalibrationCase{1, 16, false},
                      CalibrationCase{1, 17, false}, CalibrationCase{1, 18, false},
                      CalibrationCase{0, 16, true}, CalibrationCase{1, 17, true},
                      CalibrationCase{1, 18, true}),
    [](const auto& info) { return CaseName(info.param); });

TEST(DeviceModelCommands, OnlyTheCommandValueCalibratesAndEveryCommandReadsZero) {
  DeviceModel model;
  const auto before = model.Parameters(0);
  // 0x0001 is the command's bytes in the wrong order.
  const std::array<std::uint16_t, 3> notCommands = {0x0001, 0x00FF, 0x0101};
  // One write gives each command register a different wrong value: 16 gets 0x0001, 17 gets 0x00FF
  // and 18 gets 0x0101. A model that acted on any non-zero value, or on one byte alone, would
  // change a calibration count below.
  ASSERT_EQ(model.WriteHoldingRegisters(16, notCommands), std::nullopt);
  EXPECT_EQ(Holding(model, 16, 3), (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(model.Parameters(0).AdcCalZero, before.AdcCalZero);
  EXPECT_EQ(model.Parameters(0).AdcCalValue, before.AdcCalValue);
  EXPECT_EQ(model.Parameters(0).AdcCalValue2, before.AdcCalValue2);
}

TEST(DeviceModelLive, ReadingsMoveEverySecondAndFollowTheCalibrationLine) {
  DeviceModel model;
  const ParamBlock params = model.Parameters(0);
  std::vector<float> concentrations;
  for (int s = 0; s < 120; ++s) {
    model.Advance(seconds{s});
    const MeasBlock m = model.Measurements(0);
    concentrations.push_back(m.Concentration);
    // Between the zero and value points the reading is the straight line through them.
    ASSERT_GT(m.AdcCounts, params.AdcCalZero);
    // Both bounds are assertions because the line computed next is the one between these two
    // points; outside them a mismatch would mean nothing.
    ASSERT_LT(m.AdcCounts, params.AdcCalValue);
    // CalConc enters as a double before the division, so the count differences are not divided as
    // whole numbers.
    const double line = (m.AdcCounts - params.AdcCalZero) * double{params.CalConc} /
                        (params.AdcCalValue - params.AdcCalZero);
    EXPECT_NEAR(m.Concentration, line, 1e-5);
    // A 12-bit converter with a 2.5 V reference.
    EXPECT_NEAR(m.AdcMillivolts, m.AdcCounts * 2500.0 / 4096.0, 0.5);
    EXPECT_GT(m.Temperature, 15.0F);
    EXPECT_LT(m.Temperature, 30.0F);
    EXPECT_GT(m.SupplyCurrent, 0.0F);
  }
  const auto [low, high] = std::minmax_element(concentrations.begin(), concentrations.end());
  EXPECT_LT(*low, *high) << "the reading drifts";
  EXPECT_LT(*high - *low, 0.5F) << "around one level";

  // The loop left the clock at 119 s, and this sets it back to 60 s. The readings depend on the
  // whole second: 60.999 s must repeat those of 60 s, and 61 s must not.
  model.Advance(milliseconds{60'000});
  const auto atMinute = Input(model, 0, kMeasBlockRegisters);
  model.Advance(milliseconds{60'999});
  EXPECT_EQ(Input(model, 0, kMeasBlockRegisters), atMinute) << "nothing changes within a second";
  model.Advance(milliseconds{61'000});
  EXPECT_NE(Input(model, 0, kMeasBlockRegisters), atMinute) << "the next second brings new values";
}

TEST(DeviceModelLive, BatteryDrainsSlowly) {
  DeviceModel model;
  model.Advance(seconds{0});
  const MeasBlock fresh = model.Measurements(1);
  model.Advance(seconds{3 * 3600});
  const MeasBlock later = model.Measurements(1);
  EXPECT_LT(later.BatteryMillivolts, fresh.BatteryMillivolts);
  EXPECT_LT(later.BatteryCapacity, fresh.BatteryCapacity);
  EXPECT_LT(later.BatteryDischargeTime, fresh.BatteryDischargeTime);
  EXPECT_GT(later.BatteryMillivolts, 3300) << "three hours do not empty it";
  // Channel 1 is read at the same moment, so equal voltages show that both channels report a
  // shared battery.
  EXPECT_EQ(later.BatteryMillivolts, model.Measurements(0).BatteryMillivolts) << "one battery";
}

TEST(DeviceModelHandSet, ImageStaysAsGivenWhileTimePasses) {
  DeviceModel model;
  MeasImage image{};
  // With all bytes alike, byte order cannot matter: each register reads 0xFFFF, the counts 65535,
  // and a float of all ones is a NaN. A NaN equals nothing, itself included, hence isnan below.
  image.fill(0xFF);
  model.SetMeasImage(1, image);
  model.Advance(seconds{100});
  EXPECT_EQ(Input(model, 32, kMeasBlockRegisters), std::vector<std::uint16_t>(14, 0xFFFF));
  EXPECT_TRUE(std::isnan(model.Measurements(1).Concentration));
  EXPECT_EQ(model.Measurements(1).AdcCounts, 65535);
  // Channel 1 stays live.
  const auto live = Input(model, 0, kMeasBlockRegisters);
  // Setting one channel by hand must not freeze the other, so channel 1 has to differ between 100
  // s and 3600 s.
  model.Advance(seconds{3600});
  EXPECT_NE(Input(model, 0, kMeasBlockRegisters), live);
}

}  // namespace
}  // namespace zorit::sim
