#pragma once
// The simulated Зорит 2V's registers: both channels' measurement blocks
// (input registers 0-13 and 32-45) with live values, both parameter blocks
// (holding registers 0-25 and 32-57) kept across requests, and the
// calibration command registers with their effect.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "sim/gas_exposure.h"

namespace zorit::sim {

// A Modbus exception code, when a request cannot be served.
enum class ModbusException : std::uint8_t {
  IllegalFunction = 0x01,
  IllegalDataAddress = 0x02,
  IllegalDataValue = 0x03,
  SlaveDeviceFailure = 0x04,
};

// The largest quantities one Modbus request may carry.
inline constexpr std::uint16_t kMaxReadRegisters = 125;
inline constexpr std::uint16_t kMaxWriteRegisters = 123;

class DeviceModel {
 public:
  DeviceModel();

  // Advances the live values to the given time since start (drift, battery).
  void Advance(std::chrono::milliseconds sinceStart);

  // Register reads and writes as a Modbus slave serves them: either the
  // values or the exception the request deserves.
  std::optional<ModbusException> ReadInputRegisters(std::uint16_t start, std::uint16_t count,
                                                    std::vector<std::uint16_t>& values) const;
  std::optional<ModbusException> ReadHoldingRegisters(std::uint16_t start, std::uint16_t count,
                                                      std::vector<std::uint16_t>& values) const;
  std::optional<ModbusException> WriteHoldingRegisters(std::uint16_t start,
                                                       std::span<const std::uint16_t> values);

  // Direct access for tests and the demonstration: channel is 0 or 1.
  MeasBlock Measurements(int channel) const;
  void SetMeasurements(int channel, const MeasBlock& block);  // freezes live drift for it
  ParamBlock Parameters(int channel) const;
  void SetParameters(int channel, const ParamBlock& block);
  // Raw input registers of a channel's measurement block (for odd bit patterns).
  void SetMeasImage(int channel, const MeasImage& image);

  // Raw registers of a channel's parameter block, command registers included.
  ParamImage ParamImageOf(int channel) const;
  // Sets them all as they are: a device that left a command register set
  // reads so until its next write.
  void SetParamImage(int channel, const ParamImage& image);

  // Connects a test gas cylinder to one channel, its valve closed until
  // switched on through Gas(); replaces any earlier one and its switches.
  // The channel shows the gas from the next Advance.
  void SupplyGas(const GasSupply& supply);
  // The gas connected, or nothing.
  GasExposure* Gas();

  // A worn memory cell: the holding register of that number answers every
  // write as taken but keeps the value it has.
  void KeepRegister(std::uint16_t number);

 private:
  struct Channel {
    std::array<std::uint16_t, kMeasBlockRegisters> input{};
    std::array<std::uint16_t, kParamBlockRegisters> holding{};
    bool frozen = false;  // measurements set by hand keep their values
    // The calibration point taken last (0 zero, 1 value, 2 value 2): it
    // decides the reading where two points share the same counts.
    std::size_t lastCalibrated = 0;
  };

  static std::size_t IndexOf(int channel);
  // A register read from one kind of block of both channels, input or
  // holding; N is that block's length.
  template <std::size_t N>
  std::optional<ModbusException> ReadBlockRegisters(std::uint16_t start, std::uint16_t count,
                                                    std::array<std::uint16_t, N> Channel::*block,
                                                    std::vector<std::uint16_t>& values) const;
  static void RunCommands(Channel& channel);
  static void Calibrate(Channel& channel, std::uint16_t commandRegister);
  static void RefreshConcentration(Channel& channel);

  std::array<Channel, 2> channels_;
  std::vector<std::uint16_t> kept_;  // holding registers that ignore writes
  std::optional<GasExposure> gas_;
};

}  // namespace zorit::sim
