#pragma once
// A pseudo-terminal pair standing in for the cable and the device: the port
// under test opens the terminal end by its path, and the test plays the
// device on the controlling end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <span>
#include <string>
#include <vector>

namespace zorit::testing {

using Bytes = std::vector<std::uint8_t>;

// Far longer than any exchange here takes; reached only when something hangs.
inline constexpr std::chrono::seconds kHangLimit{5};

class PtyPair {
 public:
  PtyPair();  // throws std::system_error when no pseudo-terminal can be had
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The terminal end, which the port under test opens.
  const std::string& PortPath() const { return portPath_; }
  // The controlling end, where the device sits; -1 once hung up.
  int DeviceEnd() const { return device_; }

  // Writes all bytes from the device end.
  void Send(std::span<const std::uint8_t> bytes) const;
  // Reads from the device end until count bytes came or the limit passed.
  Bytes Receive(std::size_t count, std::chrono::milliseconds limit = kHangLimit) const;
  // Bytes that reached the device end and were not yet received.
  std::size_t Pending() const;
  // Pulls the cable: the terminal end hangs up.
  void HangUp();

 private:
  int device_ = -1;
  std::string portPath_;
};

// Answers one request on a thread, as the device does while the master
// waits: receives requestLength bytes, then sends reply (nothing when empty).
// The future holds the request as received.
std::future<Bytes> AnswerOnce(PtyPair& line, std::size_t requestLength, Bytes reply);

// Waits until the port at the terminal end counts at least count bytes in
// its input queue, or the hang limit passes; true when it did.
bool AwaitWaiting(int port, std::size_t count);

// The CRC of Modbus RTU in its usual textbook form (the byte is folded into
// the CRC before the eight shifts), kept apart from the code under test.
std::uint16_t ReferenceCrc16(std::span<const std::uint8_t> bytes);

// bytes followed by their CRC, low byte first.
Bytes WithCrc(Bytes bytes);

// A Modbus read reply: address, function, byte count, data, CRC.
Bytes ReadReply(std::uint8_t address, std::uint8_t function, const Bytes& data);

}  // namespace zorit::testing
