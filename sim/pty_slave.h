#pragma once
// A Modbus RTU slave at address 1 serving the DeviceModel on the master end
// of a pseudo-terminal, on its own thread. The panel (or a test) opens
// PortPath() as its serial port.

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
  ShortReply,      // the right reply cut short
  GarbageAhead,    // a few stray bytes, then the right reply
};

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

  // Every well-formed request frame received so far, oldest first;
  // ClearRequests forgets them.
  std::vector<std::vector<std::uint8_t>> Requests() const;
  void ClearRequests();

  // The device behind the slave; lock with ModelLock while using it.
  DeviceModel& Model();
  std::unique_lock<std::mutex> ModelLock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorit::sim
