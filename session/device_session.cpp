#include "session/device_session.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "device/register_map.h"

namespace zorit {
namespace {

std::uint16_t BaseOf(int channel) {
  return ChannelBase[static_cast<std::size_t>(channel - 1)];
}

template <std::size_t N>
std::array<std::uint8_t, N> ReplyData(const ReplyBuffer& reply) {
  constexpr std::size_t kDataStart = 3;  // after address, function and byte count
  std::array<std::uint8_t, N> data{};
  std::copy_n(reply.begin() + kDataStart, N, data.begin());
  return data;
}

}  // namespace

DeviceSession::~DeviceSession() {
  Close();
}

int DeviceSession::Open(const std::string& path, OpenRefusal* refusal,
                        const std::string& stableFolder) {
  Close();
  const int status = OpenPort(port_, path, refusal);
  identity_ = IdentifyPort(port_, stableFolder);
  return status;
}

int DeviceSession::Reopen(const std::string& path, OpenRefusal* refusal, JobOutcome* probe) {
  Close();
  const int status = ReopenPort(port_, path, identity_, refusal);
  if (status != kPortOpen) return status;
  JobOutcome answers;
  for (const int channel : {1, 2}) {
    MeasReading reading = ReadMeas(channel);
    std::ranges::move(reading.exchanges, std::back_inserter(answers.exchanges));
    answers.status = reading.status;
    answers.failure = reading.failure;
    if (reading.Ok()) break;
  }
  if (probe != nullptr) *probe = answers;
  if (answers.Ok()) return kPortOpen;
  Close();
  if (refusal != nullptr) *refusal = OpenRefusal::NoAnswer;
  return kPortOpenFailed;
}

void DeviceSession::Close() {
  ClosePort(port_);
  lastRequest_.reset();
  quiet_ = QuietWait{};
}

LineLoss DeviceSession::LineLost() const {
  return PortLost(port_);
}

void DeviceSession::WaitUntilDeviceMayBeAsked() const {
  if (!lastRequest_) return;
  const auto due = *lastRequest_ + kReplyWait;
  const auto now = std::chrono::steady_clock::now();
  if (now < due) {
    // Rounded up, so the device never sees the next request a moment early.
    SleepFully(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }
}

template <class Transaction>
int DeviceSession::Exchange(JobOutcome& outcome, const ExchangeWhat& what,
                            Transaction transaction) {
  WaitUntilDeviceMayBeAsked();
  lastRequest_ = std::chrono::steady_clock::now();
  SessionExchange exchange{what, {}};
  const int status = transaction(exchange.record);
  if (observer_) observer_(exchange);
  outcome.status = status;
  outcome.failure = status == kReplyOk
                        ? std::string()
                        : DescribeExchange(what) + ": " + DescribeOutcome(exchange.record);
  outcome.exchanges.push_back(std::move(exchange));
  return status;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DeviceSession::ReadBlock(JobOutcome& outcome,
                                                                    const ExchangeWhat& what,
                                                                    BlockRead read) {
  ReplyBuffer reply{};
  const auto transaction = [&](ExchangeRecord& record) {
    return read(port_, reply, BaseOf(what.channel), &record, &quiet_);
  };
  if (Exchange(outcome, what, transaction) != kReplyOk) return std::nullopt;
  return ReplyData<N>(reply);
}

MeasReading DeviceSession::ReadMeas(int channel) {
  MeasReading reading;
  if (const auto block = ReadBlock<kMeasImageBytes>(reading, {ExchangeKind::Measurement, channel},
                                                    ReadMeasBlock)) {
    reading.image = *block;
  }
  return reading;
}

ParamReading DeviceSession::ReadParams(int channel) {
  ParamReading reading;
  if (const auto block = ReadBlock<kParamImageBytes>(reading, {ExchangeKind::ParamRead, channel},
                                                     ReadParamBlock)) {
    reading.image = *block;
  }
  return reading;
}

JobOutcome DeviceSession::WriteParams(int channel, const ParamImage& image) {
  JobOutcome outcome;
  Exchange(outcome, {ExchangeKind::ParamWrite, channel}, [&](ExchangeRecord& record) {
    return WriteParamBlock(port_, image, BaseOf(channel), &record, &quiet_);
  });
  return outcome;
}

// The device tells the calibration by the register written; the value is
// always the same. The point it takes changes the channel's block, so the
// block is read back at once: a table or file still holding the old point
// would otherwise put it back with its next write.
CalibrationOutcome DeviceSession::Calibrate(int channel, const Calibration& calibration) {
  CalibrationOutcome outcome;
  // Every register of the map fits in one byte; the request's high address
  // byte is always 0.
  const auto commandRegister =
      static_cast<std::uint8_t>(calibration.commandRegister + BaseOf(channel));
  const int commandStatus =
      Exchange(outcome, {calibration.kind, channel}, [&](ExchangeRecord& record) {
        return WriteCommandRegister(port_, kCalibrationCommandValue, commandRegister, &record,
                                    &quiet_);
      });
  if (commandStatus != kReplyOk) return outcome;
  const std::string commandFailure = outcome.failure;
  outcome.readBack =
      ReadBlock<kParamImageBytes>(outcome, {ExchangeKind::ParamRead, channel}, ReadParamBlock);
  if (!outcome.readBack) outcome.readBackFailure = outcome.failure;
  // The job's status and failure stay the command's.
  outcome.status = commandStatus;
  outcome.failure = commandFailure;
  return outcome;
}

}  // namespace zorit
