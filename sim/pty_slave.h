#pragma once
// A Modbus RTU slave at address 1 serving the DeviceModel on the master end
// of a pseudo-terminal, on its own thread. The panel (or a test) opens
// PortPath() as its serial port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace zorit::sim {

enum class Fault {
  None,
  Silent,          // no answer at all
  ExceptionReply,  // answers every request with exception 04 (slave device failure)
  BadCrc,          // the right reply with its CRC spoiled
  LateReply,       // the right reply, sent after the master's 300 ms wait
  SlowReply,       // the right reply in two pieces, the second within the wait
  ShortReply,      // the right reply cut short
  GarbageAhead,    // a few stray bytes, then the right reply
  ForeignAddress,  // the right reply, as slave address 2 would give it
  OtherFunction,   // the reply to the other function: 03 and 04 swapped, 10 as 06
};

// When the held part of a late or slow reply goes out: after a fixed delay
// from the request (450 ms for a late reply, inside the master's quiet wait
// after it gave up; 150 ms for the rest of a slow one), or only when
// ReleaseHeldReplies is called, so a test places it exactly.
enum class HeldReplyRelease { AfterDelay, OnRequest };

inline constexpr std::chrono::milliseconds kLateReplyDelay{450};
inline constexpr std::chrono::milliseconds kSlowReplyRestDelay{150};

class PtySlave {
 public:
  PtySlave();  // opens the pseudo-terminal and starts serving
  ~PtySlave();
  PtySlave(const PtySlave&) = delete;
  PtySlave& operator=(const PtySlave&) = delete;

  // The terminal to open as the serial port, e.g. "/dev/pts/7".
  std::string PortPath() const;

  // Faults on demand. channel 0 means every request; 1 or 2 only requests
  // addressed to that channel's registers (below 32, or 32 and above).
  // Setting channel 0 also clears both channels' own faults, so
  // SetFault(Fault::None) brings the whole device back; a channel's own
  // fault, once set, takes precedence over the one for every request.
  void SetFault(Fault fault, int channel = 0);
  // A fault for register writes alone (functions 06 and 10), ahead of any
  // other; reads are served as the faults above say. SetFault with channel
  // 0 clears it too.
  void SetWriteFault(Fault fault);
  // Limits every fault to requests of one function code (for example 0x03,
  // so a command is answered and the read after it is not); nothing lifts
  // the limit but another call.
  void LimitFaultsToFunction(std::optional<std::uint8_t> function);

  // The cable pulled: the master end is closed, so the panel's port hangs
  // up. Plugging it back opens a new pseudo-terminal (PortPath() changes).
  // While pulled, PortPath() still names the dead terminal. Both calls do
  // nothing when the cable already is in that state; PullCable returns once
  // the master end is closed.
  void PullCable();
  void PlugCable();
  bool CablePlugged() const;

  void SetHeldReplyRelease(HeldReplyRelease release);
  // How late a LateReply fault's reply goes out after its request
  // (kLateReplyDelay unless set); each request gets its own reply, so replies
  // later than the master's exchanges overtake its next requests.
  void SetLateReplyDelay(std::chrono::milliseconds delay);
  // Sends every held reply part at once, from the calling thread; returns
  // the number of bytes sent. Only held parts wait for it under OnRequest.
  std::size_t ReleaseHeldReplies();
  // Waits until at least one reply part is held, or the limit passes.
  bool AwaitHeldReply(std::chrono::milliseconds limit);

  // The most recent well-formed request frames received, oldest first, at
  // most kRequestsKept of them; ClearRequests forgets them.
  static constexpr std::size_t kRequestsKept = 1000;
  std::vector<std::vector<std::uint8_t>> Requests() const;
  void ClearRequests();
  // The requests kept, forgotten in the same step, so none is taken twice or
  // lost between a look and a clear.
  std::vector<std::vector<std::uint8_t>> TakeRequests();

  // The device's time since it was switched on, on the steady clock, as its
  // model is advanced to: what the model's gas switches are timed by.
  std::chrono::milliseconds SinceStart() const;

  // The device behind the slave; lock with ModelLock while using it.
  DeviceModel& Model();
  std::unique_lock<std::mutex> ModelLock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorit::sim
