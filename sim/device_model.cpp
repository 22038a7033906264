#include "sim/device_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit::sim {
namespace {

// Registers inside a channel's blocks that the device itself reads or writes.
constexpr std::size_t kConcentrationRegister = 0;
constexpr std::size_t kAdcCountsRegister = 2;
constexpr unsigned kCalConcRegister = 12;
constexpr unsigned kCalConc2Register = 14;
constexpr unsigned kAdcCalZeroRegister = 23;
constexpr std::uint16_t kCalibrationCommand =
    static_cast<std::uint16_t>(kCalibrationCommandValue[0] << 8 | kCalibrationCommandValue[1]);

// The three calibrations: which command register starts one, which ADC
// register takes the counts, and which concentration the point stands for.
struct CalibrationPoint {
  std::uint16_t commandRegister;
  unsigned adcRegister;
  std::optional<unsigned> concRegister;  // none: the zero point, concentration 0
};
constexpr std::array<CalibrationPoint, 3> kCalibrationPoints = {{
    {kCalZeroCommandRegister, kAdcCalZeroRegister, std::nullopt},
    {kCalValueCommandRegister, kAdcCalZeroRegister + 1, kCalConcRegister},
    {kCalValue2CommandRegister, kAdcCalZeroRegister + 2, kCalConc2Register},
}};

// The sensor and electronics of a channel: what the live values are made of.
struct ChannelProfile {
  double gasLevel;        // the true concentration the reading wanders around
  double driftAmplitude;  // how far it wanders
  int driftPeriodSeconds;
  double cleanAirCounts;  // ADC counts with no gas at the sensor
  double countsPerUnit;   // ADC counts per unit of concentration
  double temperature;
  double supplyCurrent;
  double offStateCurrent;
};

constexpr std::array<ChannelProfile, 2> kProfiles = {{
    {1.2, 0.06, 47, 624.0, 224.0, 21.5, 12.5, 0.05},
    {20.9, 0.15, 61, 412.0, 107.0, 22.3, 8.2, 0.03},
}};

// Channel 1 watches methane, channel 2 oxygen, as a detector leaves the works.
ParamBlock DefaultParameters(int channel) {
  static const std::array<ParamBlock, 2> kDefaults = {{
      {.ChannelType = 1,
       .MeasPeriod = 1,
       .UpperThreshold2 = 2.0F,
       .UpperThreshold1 = 1.0F,
       .LowerThreshold1 = 0.0F,
       .LowerThreshold2 = 0.0F,
       .ThermoCompType = 1,
       .HeatingTime = 250,
       .CalConc = 2.5F,
       .CalConc2 = 4.4F,
       .Name = "CH4",
       .Rounding = 0.05F,
       .AdcCalZero = 620,
       .AdcCalValue = 1180,
       .AdcCalValue2 = 1610},
      {.ChannelType = 3,
       .MeasPeriod = 2,
       .UpperThreshold2 = 23.5F,
       .UpperThreshold1 = 22.0F,
       .LowerThreshold1 = 19.5F,
       .LowerThreshold2 = 18.0F,
       .ThermoCompType = 2,
       .HeatingTime = 0,
       .CalConc = 20.9F,
       .CalConc2 = 25.0F,
       .Name = "Окс",
       .Rounding = 0.1F,
       .AdcCalZero = 410,
       .AdcCalValue = 2650,
       .AdcCalValue2 = 3060},
  }};
  return kDefaults[static_cast<std::size_t>(channel)];
}

template <std::size_t N>
std::array<std::uint16_t, N> RegistersOf(const std::array<std::uint8_t, 2 * N>& image) {
  std::array<std::uint16_t, N> registers{};
  for (std::size_t r = 0; r < N; ++r) {
    registers[r] = GetInt16Field(image, static_cast<unsigned>(r));
  }
  return registers;
}

template <std::size_t N>
std::array<std::uint8_t, 2 * N> ImageOf(const std::array<std::uint16_t, N>& registers) {
  std::array<std::uint8_t, 2 * N> image{};
  for (std::size_t r = 0; r < N; ++r) {
    PutInt16Field(image, static_cast<unsigned>(r), registers[r]);
  }
  return image;
}

// Where a register address falls: the channel and the register within the
// block, or nothing for the unused addresses between and after the blocks.
struct BlockPlace {
  int channel;
  std::size_t offset;
};

std::optional<BlockPlace> Locate(std::uint32_t address, std::size_t blockRegisters) {
  for (int channel = 0; channel < 2; ++channel) {
    const std::uint32_t base = ChannelBase[static_cast<std::size_t>(channel)];
    if (address >= base && address < base + blockRegisters) {
      return BlockPlace{channel, address - base};
    }
  }
  return std::nullopt;
}

bool WholeRangeMapped(std::uint16_t start, std::size_t count, std::size_t blockRegisters) {
  for (std::uint32_t address = start; address < std::uint32_t{start} + count; ++address) {
    if (!Locate(address, blockRegisters)) {
      return false;
    }
  }
  return true;
}

std::optional<ModbusException> CheckRange(std::uint16_t start, std::size_t count,
                                          std::size_t maxCount, std::size_t blockRegisters) {
  if (count == 0 || count > maxCount) {
    return ModbusException::IllegalDataValue;
  }
  if (!WholeRangeMapped(start, count, blockRegisters)) {
    return ModbusException::IllegalDataAddress;
  }
  return std::nullopt;
}

// The device's reading for given ADC counts: a line through the calibration
// points, bent at the middle one. Counts beyond the outer points extend the
// nearest segment. When two calibrations share the same counts, the one taken
// last decides the reading there.
double ConcentrationFromCounts(std::uint16_t counts, const ParamImage& params,
                               std::size_t lastCalibrated) {
  struct Point {
    double counts;
    double conc;
  };
  // The point taken last goes first, so it wins every tie below.
  std::array<Point, 3> points{};
  for (std::size_t i = 0; i < kCalibrationPoints.size(); ++i) {
    const auto& cal = kCalibrationPoints[(lastCalibrated + i) % kCalibrationPoints.size()];
    points[i].counts = GetInt16Field(params, cal.adcRegister);
    points[i].conc = cal.concRegister ? GetFloat32Field(params, *cal.concRegister) : 0.0;
    if (points[i].counts == counts) {
      return points[i].conc;
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.counts < b.counts; });
  const auto distinctEnd =
      std::unique(points.begin(), points.end(),
                  [](const Point& a, const Point& b) { return a.counts == b.counts; });
  const auto distinct = static_cast<std::size_t>(distinctEnd - points.begin());
  if (distinct < 2) {
    return 0.0;
  }
  std::size_t upper = 1;
  while (upper + 1 < distinct && points[upper].counts < counts) {
    ++upper;
  }
  const Point& a = points[upper - 1];
  const Point& b = points[upper];
  const double fraction = (counts - a.counts) / (b.counts - a.counts);
  return a.conc + (b.conc - a.conc) * fraction;
}

// A reading too large for a single is shown as the largest one, as the
// device's own arithmetic saturates.
float ToSingle(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

double Wave(long seconds, int periodSeconds, double phase) {
  return std::sin(2.0 * std::numbers::pi * static_cast<double>(seconds) / periodSeconds + phase);
}

// The one battery behind both channels, draining slowly from full.
struct BatteryState {
  std::uint16_t millivolts;
  std::uint16_t capacityPercent;
  std::uint16_t dischargeMinutes;
  std::uint16_t chargeMinutes;
};

BatteryState BatteryAt(long seconds) {
  constexpr long kFullMillivolts = 4150;
  constexpr long kEmptyMillivolts = 3300;
  constexpr long kSecondsPerMillivolt = 45;
  constexpr long kMinutesPerPercentLeft = 6;
  constexpr long kChargeMinutesPerPercent = 2;
  const long mv = std::max(kEmptyMillivolts, kFullMillivolts - seconds / kSecondsPerMillivolt);
  const long percent = (mv - kEmptyMillivolts) * 100 / (kFullMillivolts - kEmptyMillivolts);
  return BatteryState{static_cast<std::uint16_t>(mv), static_cast<std::uint16_t>(percent),
                      static_cast<std::uint16_t>(percent * kMinutesPerPercentLeft),
                      static_cast<std::uint16_t>((100 - percent) * kChargeMinutesPerPercent)};
}

// Everything a channel measures but the concentration, which depends on the
// calibration. The gas in the room wanders slowly with a faster ripple on
// top, and test gas, when some is at the sensor, takes its place; the
// temperature follows the room over ten minutes; the heater pulses show in
// the supply current.
MeasBlock SensorReadings(const ChannelProfile& p, long seconds, double phase,
                         const BatteryState& battery, const GasExposure* testGas) {
  constexpr double kRippleShare = 0.3;
  constexpr int kRipplePeriodSeconds = 7;
  constexpr double kTemperatureSwing = 0.4;
  constexpr int kTemperaturePeriodSeconds = 600;
  constexpr double kHeaterRipple = 0.3;
  constexpr int kHeaterPeriodSeconds = 5;
  constexpr double kAdcFullScaleCounts = 4095.0;
  constexpr double kMillivoltsPerCount = 2500.0 / 4096.0;  // 12 bits, 2.5 V reference

  const double room =
      p.gasLevel + p.driftAmplitude * Wave(seconds, p.driftPeriodSeconds, phase) +
      kRippleShare * p.driftAmplitude * Wave(seconds, kRipplePeriodSeconds, 2 * phase);
  // The sensor's counts follow the gas it sees, not the calibration, so a
  // calibration taken in test gas corrects the reading as it does on a
  // real detector.
  const double gas = testGas ? testGas->SensedAt(static_cast<double>(seconds), room) : room;
  const double counts =
      std::clamp(std::round(p.cleanAirCounts + p.countsPerUnit * gas), 0.0, kAdcFullScaleCounts);
  MeasBlock block;
  block.AdcCounts = static_cast<std::uint16_t>(counts);
  block.AdcMillivolts = static_cast<std::uint16_t>(std::lround(counts * kMillivoltsPerCount));
  block.Temperature = static_cast<float>(
      p.temperature + kTemperatureSwing * Wave(seconds, kTemperaturePeriodSeconds, phase));
  block.BatteryMillivolts = battery.millivolts;
  block.SupplyCurrent = static_cast<float>(
      p.supplyCurrent + kHeaterRipple * Wave(seconds, kHeaterPeriodSeconds, phase));
  block.BatteryDischargeTime = battery.dischargeMinutes;
  block.BatteryChargeTime = battery.chargeMinutes;
  block.BatteryCapacity = battery.capacityPercent;
  block.OffStateCurrent = static_cast<float>(p.offStateCurrent);
  return block;
}

}  // namespace

DeviceModel::DeviceModel() {
  for (int channel = 0; channel < 2; ++channel) {
    SetParameters(channel, DefaultParameters(channel));
  }
  Advance(std::chrono::milliseconds{0});
}

std::size_t DeviceModel::IndexOf(int channel) {
  if (channel < 0 || channel > 1) {
    throw std::out_of_range("channel " + std::to_string(channel) + " does not exist");
  }
  return static_cast<std::size_t>(channel);
}

void DeviceModel::Advance(std::chrono::milliseconds sinceStart) {
  // The device refreshes its readings once a second.
  const long seconds =
      static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(sinceStart).count());
  const BatteryState battery = BatteryAt(seconds);
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    Channel& channel = channels_[i];
    if (channel.frozen) {
      continue;
    }
    const GasExposure* testGas = gas_ && IndexOf(gas_->Supply().channel) == i ? &*gas_ : nullptr;
    MeasBlock block =
        SensorReadings(kProfiles[i], seconds, static_cast<double>(i), battery, testGas);
    block.Concentration = ToSingle(
        ConcentrationFromCounts(block.AdcCounts, ImageOf(channel.holding), channel.lastCalibrated));
    channel.input = RegistersOf<kMeasBlockRegisters>(EncodeMeasBlock(block));
  }
}

template <std::size_t N>
std::optional<ModbusException> DeviceModel::ReadBlockRegisters(
    std::uint16_t start, std::uint16_t count, std::array<std::uint16_t, N> Channel::*block,
    std::vector<std::uint16_t>& values) const {
  if (auto error = CheckRange(start, count, kMaxReadRegisters, N)) {
    return error;
  }
  values.clear();
  for (std::uint32_t address = start; address < std::uint32_t{start} + count; ++address) {
    const BlockPlace place = *Locate(address, N);
    values.push_back((channels_[IndexOf(place.channel)].*block)[place.offset]);
  }
  return std::nullopt;
}

std::optional<ModbusException> DeviceModel::ReadInputRegisters(
    std::uint16_t start, std::uint16_t count, std::vector<std::uint16_t>& values) const {
  return ReadBlockRegisters(start, count, &Channel::input, values);
}

std::optional<ModbusException> DeviceModel::ReadHoldingRegisters(
    std::uint16_t start, std::uint16_t count, std::vector<std::uint16_t>& values) const {
  return ReadBlockRegisters(start, count, &Channel::holding, values);
}

std::optional<ModbusException> DeviceModel::WriteHoldingRegisters(
    std::uint16_t start, std::span<const std::uint16_t> values) {
  if (auto error = CheckRange(start, values.size(), kMaxWriteRegisters, kParamBlockRegisters)) {
    return error;
  }
  std::array<bool, 2> touched{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const BlockPlace place = *Locate(start + i, kParamBlockRegisters);
    if (std::find(kept_.begin(), kept_.end(), start + i) == kept_.end()) {
      channels_[IndexOf(place.channel)].holding[place.offset] = values[i];
    }
    touched[static_cast<std::size_t>(place.channel)] = true;
  }
  // Commands run once the whole request is stored, so a calibration sees the
  // parameters that came with it.
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    if (!touched[i]) {
      continue;
    }
    RunCommands(channels_[i]);
    // A live reading follows new calibration data at once.
    if (!channels_[i].frozen) {
      RefreshConcentration(channels_[i]);
    }
  }
  return std::nullopt;
}

void DeviceModel::SupplyGas(const GasSupply& supply) {
  IndexOf(supply.channel);
  gas_.emplace(supply);
}

GasExposure* DeviceModel::Gas() {
  return gas_ ? &*gas_ : nullptr;
}

void DeviceModel::KeepRegister(std::uint16_t number) {
  kept_.push_back(number);
}

void DeviceModel::RunCommands(Channel& channel) {
  for (const auto& cal : kCalibrationPoints) {
    std::uint16_t& command = channel.holding[cal.commandRegister];
    if (command == kCalibrationCommand) {
      Calibrate(channel, cal.commandRegister);
    }
    // The device takes any value as consumed: the register reads 0 again.
    command = 0;
  }
}

void DeviceModel::Calibrate(Channel& channel, std::uint16_t commandRegister) {
  for (std::size_t i = 0; i < kCalibrationPoints.size(); ++i) {
    if (kCalibrationPoints[i].commandRegister == commandRegister) {
      channel.holding[kCalibrationPoints[i].adcRegister] = channel.input[kAdcCountsRegister];
      channel.lastCalibrated = i;
    }
  }
  RefreshConcentration(channel);
}

void DeviceModel::RefreshConcentration(Channel& channel) {
  MeasBlock reading;
  reading.Concentration = ToSingle(ConcentrationFromCounts(
      channel.input[kAdcCountsRegister], ImageOf(channel.holding), channel.lastCalibrated));
  const auto encoded = RegistersOf<kMeasBlockRegisters>(EncodeMeasBlock(reading));
  // Only the concentration's two registers: a hand-set block keeps every
  // other bit as it was given.
  channel.input[kConcentrationRegister] = encoded[kConcentrationRegister];
  channel.input[kConcentrationRegister + 1] = encoded[kConcentrationRegister + 1];
}

MeasBlock DeviceModel::Measurements(int channel) const {
  return DecodeMeasBlock(ImageOf(channels_[IndexOf(channel)].input));
}

void DeviceModel::SetMeasurements(int channel, const MeasBlock& block) {
  SetMeasImage(channel, EncodeMeasBlock(block));
}

void DeviceModel::SetMeasImage(int channel, const MeasImage& image) {
  Channel& c = channels_[IndexOf(channel)];
  c.input = RegistersOf<kMeasBlockRegisters>(image);
  c.frozen = true;
}

ParamBlock DeviceModel::Parameters(int channel) const {
  return DecodeParamBlock(ImageOf(channels_[IndexOf(channel)].holding));
}

void DeviceModel::SetParameters(int channel, const ParamBlock& block) {
  channels_[IndexOf(channel)].holding = RegistersOf<kParamBlockRegisters>(EncodeParamBlock(block));
}

ParamImage DeviceModel::ParamImageOf(int channel) const {
  return ImageOf(channels_[IndexOf(channel)].holding);
}

void DeviceModel::SetParamImage(int channel, const ParamImage& image) {
  channels_[IndexOf(channel)].holding = RegistersOf<kParamBlockRegisters>(image);
}

}  // namespace zorit::sim
