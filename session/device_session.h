#pragma once
// The device on one open port, shared by the window and the command line. It
// owns the port and offers the technician's jobs as whole operations: read a
// channel's measurements, read its parameters, write them, and send a
// calibration command with the block read back after it. Each job returns
// its status, every exchange it made and, for a failure, what failed and why.
//
// Requests are paced: the device never sees one sooner than the reply wait
// after the one before, as when every exchange took its whole wait. A device
// may still be busy (storing a calibration, say) for a while after it
// answered, although an exchange now ends as soon as its reply is in.
//
// No request goes out while a reply to an earlier one may still come: after
// a request that was not answered (no reply, a reply cut short or refused)
// the next waits until kLatenessBound after it, counted on the steady clock.
// That holds across programs too: the port's LineNote tells a new session
// when the last program on the port sent a request that went unanswered. A
// port whose last exchange ended with its reply needs no wait.
//
// A parameter write and a calibration command change the device, so they
// go out only in a session that has shown the device answers in time: its
// last exchange got its reply, with nothing stale before it. Otherwise the
// channel's block is read first, and the job goes no further when that fails.
//
// Not thread-safe: one thread at a time uses a session.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "link/exchange_record.h"
#include "link/line_note.h"
#include "link/link_clock.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "session/calibrations.h"
#include "session/exchange_what.h"

namespace zorit {

// One exchange of a job, named as the exchange log names it.
struct SessionExchange {
  ExchangeWhat what;
  ExchangeRecord record;
};

struct JobOutcome {
  // Of the job's own exchange: the read, the write or the command.
  int status = kReplyOk;
  // Every exchange the job made, in order.
  std::vector<SessionExchange> exchanges;
  // Empty on success; else what failed and why: "измерения, канал 1: нет ответа".
  std::string failure;

  bool Ok() const { return status == kReplyOk; }
};

// The block as it came in the reply; meaningful only when Ok().
struct MeasReading : JobOutcome {
  MeasImage image{};
};
struct ParamReading : JobOutcome {
  ParamImage image{};
};

// status is the command's. Once the device took the command the block is
// read back: readBack holds it, or nothing and readBackFailure says why.
struct CalibrationOutcome : JobOutcome {
  std::optional<ParamImage> readBack;
  std::string readBackFailure;
};

class DeviceSession {
 public:
  // Told of every exchange as soon as it ended, before the job returns.
  using ExchangeObserver = std::function<void(const SessionExchange&)>;

  DeviceSession() = default;
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Releases any port held, then opens the one at path; an OpenPortStatus,
  // and why it failed in *refusal. The port's identity is kept for Reopen,
  // its stable name looked for in stableFolder (empty: where the platform
  // keeps them).
  int Open(const std::string& path, OpenRefusal* refusal = nullptr,
           const std::string& stableFolder = {});
  // The port last opened by Open, lost and looked for again: opened only
  // when it is the same port (ReopenPort), and kept only once the device
  // answered a measurement read of either channel, the reads' exchanges in
  // *probe. Anything else is no device of ours and is released again.
  int Reopen(const std::string& path, OpenRefusal* refusal = nullptr, JobOutcome* probe = nullptr);

  // Releases the port; nothing when none is held.
  void Close();
  bool IsOpen() const { return port_ != kNoPort; }
  // The name the open port goes by: the path it was opened at, or for a port
  // reopened by its stable name that name, which follows the adapter to
  // whichever device node it came back under. Empty with no port.
  const std::string& PortName() const { return portName_; }
  // Whether the line behind the open port is gone; LineLoss::None with no port.
  LineLoss LineLost() const;

  void SetExchangeObserver(ExchangeObserver observer) { observer_ = std::move(observer); }

  // Channels are 1 and 2. Every job needs an open port.
  MeasReading ReadMeas(int channel);
  ParamReading ReadParams(int channel);
  JobOutcome WriteParams(int channel, const ParamImage& image);
  CalibrationOutcome Calibrate(int channel, const Calibration& calibration);

 private:
  // Runs one transaction, paced after the previous request, and adds it to
  // outcome; its status.
  template <class Transaction>
  int Exchange(JobOutcome& outcome, const ExchangeWhat& what, Transaction transaction);
  void WaitUntilDeviceMayBeAsked() const;
  void NoteHowTheExchangeEnded(const ExchangeRecord& record, LinkTime sent);
  // True when the device answers in time, after reading the channel's block
  // into outcome when that was not shown yet.
  bool DeviceShownToAnswerInTime(JobOutcome& outcome, int channel);
  void TakeUpLineNote(const std::string& path);
  // A block read of what.channel into outcome; the block's data when its
  // reply was good.
  using BlockRead = int (*)(PortDescriptor, ReplyBuffer&, std::uint16_t, ExchangeRecord*,
                            QuietWait*);
  template <std::size_t N>
  std::optional<std::array<std::uint8_t, N>> ReadBlock(JobOutcome& outcome,
                                                       const ExchangeWhat& what, BlockRead read);

  PortDescriptor port_ = kNoPort;
  PortIdentity identity_;
  std::string portName_;
  // Lengthened while the device answers late; a new port starts afresh.
  QuietWait quiet_;
  ExchangeObserver observer_;
  std::optional<LinkTime> lastRequest_;
  // The last request that went unanswered, this session's or, from the
  // port's note, an earlier program's; none once a later one was answered.
  std::optional<LinkTime> unansweredRequest_;
  bool answersInTime_ = false;
  LineNote note_;
};

}  // namespace zorit
