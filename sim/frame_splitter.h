#pragma once
// Cuts the byte stream that arrives from the master into request frames.
//
// On a real line a frame ends at 3.5 character times of silence. A
// pseudo-terminal delivers bytes in bursts with no timing of their own, so a
// request whose length follows from its function code is taken as soon as
// that many bytes are in; only frames of unknown functions wait for the
// silence. A frame with a bad CRC makes the slave ignore everything up to the
// next silence, as it cannot know where the following frame would start.

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "sim/rtu_slave.h"

namespace zorit::sim {

// At 115200 baud 3.5 characters last 0.3 ms; Modbus fixes 1.75 ms for every
// rate above 19200, and a pseudo-terminal's scheduling needs some more.
inline constexpr std::chrono::milliseconds kInterFrameSilence{3};

class FrameSplitter {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes that arrived at the given time.
  void Feed(std::span<const std::uint8_t> bytes, Clock::time_point now);

  // The frames with a good CRC completed by now, oldest first; they are
  // handed out once.
  std::vector<Frame> TakeFrames(Clock::time_point now);

  // When the silence that ends the bytes held now will have lasted long
  // enough; nothing while no bytes are held.
  std::optional<Clock::time_point> SilenceDeadline() const;

  // Forgets everything held, as after the line was cut.
  void Reset();

 private:
  void EndAtSilence(Clock::time_point now);
  void TakeCompleteFrames();
  void Discard();

  std::vector<std::uint8_t> pending_;
  std::vector<Frame> ready_;
  bool discarding_ = false;
  Clock::time_point lastByte_{};
};

}  // namespace zorit::sim
