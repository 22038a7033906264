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
  std::array<std::uint8_t, N> data{};
  std::copy_n(reply.begin() + kReadReplyHeaderBytes, N, data.begin());
  return data;
}

// Only a reply of the device to this very request closes it: anything else
// may be followed by a late reply yet. A port that failed (an adapter
// pulled) closes it too, as nothing more comes through that line.
bool NothingMoreToCome(const ExchangeRecord& record) {
  return record.outcome == ExchangeOutcome::Good || record.outcome == ExchangeOutcome::Exception ||
         record.outcome == ExchangeOutcome::PortFailed;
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
  if (status == kPortOpen) {
    portName_ = path;
    TakeUpLineNote(path);
  }
  return status;
}

void DeviceSession::TakeUpLineNote(const std::string& path) {
  note_.Open(port_, path, identity_);
  unansweredRequest_ = note_.UnansweredRequest();
}

int DeviceSession::Reopen(const std::string& path, OpenRefusal* refusal, JobOutcome* probe) {
  Close();
  const int status = ReopenPort(port_, path, identity_, refusal);
  if (status != kPortOpen) return status;
  TakeUpLineNote(path);
  JobOutcome answers;
  for (const int channel : {1, 2}) {
    MeasReading reading = ReadMeas(channel);
    std::ranges::move(reading.exchanges, std::back_inserter(answers.exchanges));
    answers.status = reading.status;
    answers.failure = reading.failure;
    if (reading.Ok()) break;
  }
  if (probe != nullptr) *probe = answers;
  if (answers.Ok()) {
    // ReopenPort took the port back by its stable name when it has one.
    portName_ = identity_.stableName.empty() ? path : identity_.stableName;
    return kPortOpen;
  }
  Close();
  if (refusal != nullptr) *refusal = OpenRefusal::NoAnswer;
  return kPortOpenFailed;
}

void DeviceSession::Close() {
  note_.Close();
  ClosePort(port_);
  portName_.clear();
  lastRequest_.reset();
  unansweredRequest_.reset();
  answersInTime_ = false;
  quiet_ = QuietWait{};
}

LineLoss DeviceSession::LineLost() const {
  return PortLost(port_);
}

void DeviceSession::WaitUntilDeviceMayBeAsked() const {
  std::optional<LinkTime> due;
  if (lastRequest_) due = *lastRequest_ + kReplyWait;
  if (unansweredRequest_)
    due = std::max(due.value_or(LinkTime{}), *unansweredRequest_ + kLatenessBound);
  if (!due) return;
  // Rounded up, so the device never sees the next request a moment early;
  // a sleep cut short by the machine is made up by the next round.
  for (LinkTime now = LinkNow(); now < *due; now = LinkNow()) {
    SleepFully(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
  }
}

void DeviceSession::NoteHowTheExchangeEnded(const ExchangeRecord& record, LinkTime sent) {
  if (NothingMoreToCome(record)) {
    unansweredRequest_.reset();
    note_.Answered();
  } else {
    unansweredRequest_ = sent;
  }
  answersInTime_ = record.status == kReplyOk && record.staleBytesDiscarded == 0;
}

template <class Transaction>
int DeviceSession::Exchange(JobOutcome& outcome, const ExchangeWhat& what,
                            Transaction transaction) {
  WaitUntilDeviceMayBeAsked();
  const LinkTime sent = LinkNow();
  lastRequest_ = sent;
  // Before the request goes out, so that a program stopped in the middle of
  // the exchange leaves the note for the next.
  note_.RequestSent(sent);
  SessionExchange exchange{what, {}};
  const int status = transaction(exchange.record);
  NoteHowTheExchangeEnded(exchange.record, sent);
  if (observer_) observer_(exchange);
  outcome.status = status;
  outcome.failure = status == kReplyOk
                        ? std::string()
                        : DescribeExchange(what) + ": " + DescribeOutcome(exchange.record);
  outcome.exchanges.push_back(std::move(exchange));
  return status;
}

bool DeviceSession::DeviceShownToAnswerInTime(JobOutcome& outcome, int channel) {
  if (answersInTime_) return true;
  return ReadBlock<kParamImageBytes>(outcome, {ExchangeKind::ParamRead, channel}, ReadParamBlock)
      .has_value();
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
  if (!DeviceShownToAnswerInTime(outcome, channel)) return outcome;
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
  if (!DeviceShownToAnswerInTime(outcome, channel)) return outcome;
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
