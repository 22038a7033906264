#pragma once
// The serial port to the device: opened by path, set to 115200 baud 8N1 raw
// with no flow control, held exclusively by this process. One implementation
// per platform stands behind this header: serial_port_posix.cpp (termios) and
// serial_port_win32.cpp (the Win32 communications functions).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorit {

#if defined(_WIN32)
// A Win32 HANDLE, kept as its integer value so that callers need no
// <windows.h>; a HANDLE always fits an intptr_t.
using PortDescriptor = std::intptr_t;
#else
using PortDescriptor = int;
#endif

// Never a valid descriptor. Descriptor 0 is standard input and is never
// taken to mean "no port"; on Windows -1 is INVALID_HANDLE_VALUE, which
// CreateFile gives for every failure.
inline constexpr PortDescriptor kNoPort = -1;

enum OpenPortStatus : int {
  kPortOpen = 0,             // open, configured, both queues empty
  kPortOpenFailed = 1,       // missing, not a terminal, held elsewhere, or access refused
  kPortSettingsRefused = 2,  // the terminal refused the line settings
  kPortTimeoutsRefused = 3,  // the terminal refused the read/write time-outs
};
// On a POSIX terminal the line settings (status 2) are raw mode, 115200 baud,
// 8N1, receiver on, modem lines ignored and no flow control; the time-outs
// (status 3) are reads that return at once with what is waiting (VMIN 0,
// VTIME 0). Each is applied with tcsetattr and counts only when it reads
// back as set. The write time-out needs no terminal setting: WriteFrame
// keeps it itself.

// Why a port did not open, finer than the status, for the technician.
enum class OpenRefusal {
  None,
  Missing,              // no such port
  Busy,                 // held by another program, or by this one through another handle
  NoPermission,         // the user may not open it
  NotASerialPort,       // a file, a FIFO, a directory, a device that is no terminal
  ControllingTerminal,  // /dev/tty, or this program's own terminal by its name
  PtyMultiplexer,       // /dev/ptmx: each open makes a new pseudo-terminal
  OtherDevice,          // a reopen found another device under the name
  NoAnswer,             // a reopen found the port, but the device did not answer a read
  SettingsRefused,      // kPortSettingsRefused
  TimeoutsRefused,      // kPortTimeoutsRefused
  Failed,               // any other reason the system gave
};

// The reason in the panel's words, for example "порт занят другой программой".
std::string_view DescribeOpenRefusal(OpenRefusal refusal);

// Opens and configures the port at path and stores its descriptor in slot.
// On any status but kPortOpen the port is closed again, slot holds kNoPort
// and *refusal (when given) says why. A terminal that is no port (the
// controlling terminal, /dev/ptmx) is refused before anything is set on it.
// The terminal's own settings are kept and put back by ClosePort, so a
// terminal is never left in raw mode.
int OpenPort(PortDescriptor& slot, const std::string& path, OpenRefusal* refusal = nullptr);

// Which port a connect opened, so that a lost port is taken back only when
// the same one comes back: the device node's number, and the stable name of
// a USB adapter (a link in /dev/serial/by-id that resolves to the port),
// which survives the adapter coming back under another number.
struct PortIdentity {
  std::uint64_t device = 0;  // 0: not known
  // A pseudo-terminal's number is given to the next pair once its own pair
  // is gone: its node's change time, set when the pair was made, tells the
  // two apart. 0 for other ports.
  std::int64_t nodeMade = 0;
  std::string stableName;  // the link's whole path; empty when there is none
};

// The identity of an open port. Stable names are looked for in folder, or
// where the platform keeps them when it is empty (kStablePortFolder).
PortIdentity IdentifyPort(PortDescriptor port, const std::string& folder = {});

// OpenPort of a lost port once more, only when it is the same one: by its
// stable name when it had one, else at path and only when the device node
// there is the one identified. Another device under the name is refused
// (OpenRefusal::OtherDevice) before it is opened, so nothing is written to
// it and none of its settings change.
int ReopenPort(PortDescriptor& slot, const std::string& path, const PortIdentity& identity,
               OpenRefusal* refusal = nullptr);

// Closes the port in slot if one is open, putting back the settings the
// terminal had before OpenPort, and leaves kNoPort behind, so no descriptor
// is ever closed twice.
void ClosePort(PortDescriptor& slot);

// Sends the whole frame; gives up after 2 ms per byte plus 2 ms so a stuck
// line never hangs the caller. Interrupted and partial writes continue.
void WriteFrame(PortDescriptor port, std::span<const std::uint8_t> frame);

// Received bytes waiting to be read; nothing when the port cannot tell (for
// example the USB adapter was pulled).
std::optional<std::size_t> WaitingByteCount(PortDescriptor port);

// Reads what is waiting, at most buffer.size() bytes, without waiting.
std::size_t ReadWaiting(PortDescriptor port, std::span<std::uint8_t> buffer);

// Why the line behind an open port is gone, if it is.
enum class LineLoss {
  None,     // the port works
  HangUp,   // the terminal hung up: a USB adapter pulled, a pseudo-terminal's far end closed
  IoError,  // the port reports an error, or the descriptor no longer names an open port
};

// Looks without waiting whether the port's line is lost; takes nothing from
// the input queue. kNoPort gives LineLoss::None.
LineLoss PortLost(PortDescriptor port);

// Drops whatever is waiting in the input queue.
void DiscardWaiting(PortDescriptor port);

// Sleeps the whole duration even when a signal interrupts it.
void SleepFully(std::chrono::milliseconds duration);

}  // namespace zorit
