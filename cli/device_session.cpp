/*
 * Each call on the device runs one Modbus transaction on the open port and hands the filled
 * exchange record to Finish, which traces it and sets or clears the failure reason. Reads then cut
 * their data bytes out of the reply. Parameter reads, writes and calibration commands turn a
 * failure into an exception through Fail, while a measurement read returns nothing and leaves the
 * reason until the next transaction finishes.
 */
#include "cli/device_session.h"

#include <algorithm>
#include <array>

#include "cli/exchange_trace.h"
#include "cli/exit_status.h"
#include "cli/platform.h"
#include "device/register_map.h"
#include "link/modbus_rtu.h"

namespace zorit::cli {
namespace {

constexpr std::array<Calibration, 3> kCalibrations = {{
    {"zero", "калибровка нуля", kCalZeroCommandRegister, "AdcCalZero"},
    {"value", "калибровка по значению", kCalValueCommandRegister, "AdcCalValue"},
    {"value2", "калибровка по значению 2", kCalValue2CommandRegister, "AdcCalValue2"},
}};

std::uint16_t BaseOf(int channel) {
  // The channel becomes an index (1 → 0, 2 → 1) with no range check, so callers must pass 1 or 2.
  return ChannelBase[static_cast<std::size_t>(channel - 1)];
}

std::string OnChannel(const std::string& words, int channel) {
  return words + ", канал " + std::to_string(channel);
}

template <std::size_t N>
std::array<std::uint8_t, N> ReplyData(const ReplyBuffer& reply) {
  constexpr std::size_t kDataStart = 3;  // after address, function and byte count
  std::array<std::uint8_t, N> data{};
  // N bytes are copied whatever byte count the reply itself states, so this may run only after
  // Finish has returned kReplyOk.
  std::copy_n(reply.begin() + kDataStart, N, data.begin());
  return data;
}

}  // namespace

std::optional<Calibration> CalibrationNamed(const std::string& name) {
  for (const Calibration& calibration : kCalibrations) {
    if (name == calibration.name) return calibration;
  }
  return std::nullopt;
}

DeviceSession::DeviceSession(const std::string& path, std::ostream* trace) : trace_(trace) {
  switch (OpenPort(port_, path)) {
    case kPortOpen:
      return;
    case kPortSettingsRefused:
      throw CommandFailure(kPortFailed, path + " refused the line settings (115200 8N1)");
    case kPortTimeoutsRefused:
      throw CommandFailure(kPortFailed, path + " refused the read time-outs");
    default:
      throw CommandFailure(kPortFailed, WhyPortDidNotOpen(path));
  }
}

DeviceSession::~DeviceSession() {
  ClosePort(port_);
}

int DeviceSession::Finish(int status, const ExchangeRecord& record, const std::string& what) {
  if (trace_ != nullptr) *trace_ << TraceLine(record, what) << std::endl;
  // A success empties the reason, so it speaks of the latest transaction and not of an earlier
  // one.
  lastFailure_ = status == kReplyOk ? std::string() : what + ": " + DescribeOutcome(record);
  return status;
}

void DeviceSession::Fail(const std::string& what) const {
  // Finish has already put what in front of the reason; the bare what serves only when no reason
  // was kept.
  throw CommandFailure(kDeviceFailed, lastFailure_.empty() ? what : lastFailure_);
}

ParamImage DeviceSession::ReadParams(int channel) {
  const std::string what = OnChannel("чтение параметров", channel);
  ReplyBuffer reply{};
  ExchangeRecord record;
  // Finish takes record by reference, so it sees what the transaction filled in, whichever
  // argument is evaluated first.
  if (Finish(ReadParamBlock(port_, reply, BaseOf(channel), &record), record, what) != kReplyOk) {
    Fail(what);
  }
  return ReplyData<kParamImageBytes>(reply);
}

void DeviceSession::WriteParams(int channel, const ParamImage& image) {
  const std::string what = OnChannel("запись параметров", channel);
  ExchangeRecord record;
  if (Finish(WriteParamBlock(port_, image, BaseOf(channel), &record), record, what) != kReplyOk) {
    Fail(what);
  }
}

void DeviceSession::SendCalibration(int channel, const Calibration& calibration) {
  const std::string what = OnChannel(calibration.words, channel);
  // The channel's base is added to channel 1's register, and the sum must fit in eight bits.
  const auto reg = static_cast<std::uint8_t>(calibration.commandRegister + BaseOf(channel));
  ExchangeRecord record;
  if (Finish(WriteCommandRegister(port_, kCalibrationCommandValue, reg, &record), record, what) !=
      kReplyOk) {
    Fail(what);
  }
}

std::optional<MeasImage> DeviceSession::ReadMeas(int channel) {
  const std::string what = OnChannel("измерения", channel);
  ReplyBuffer reply{};
  ExchangeRecord record;
  if (Finish(ReadMeasBlock(port_, reply, BaseOf(channel), &record), record, what) != kReplyOk) {
    return std::nullopt;
  }
  return ReplyData<kMeasImageBytes>(reply);
}

}  // namespace zorit::cli
