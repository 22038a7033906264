#pragma once
// The serial ports present on this machine, by the names a technician types,
// and the path that a typed name stands for.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorit {

// Where the kernel lists its terminals (one entry per tty, with a "device"
// link when real hardware stands behind it).
inline const std::filesystem::path kSysClassTty = "/sys/class/tty";

// The serial ports under sysClassTty, by name: USB adapters, then ACM ones,
// then on-board ports that have a UART behind them (a ttyS whose "type" is
// not 0), each group in natural order (ttyS2 before ttyS10). A missing or
// unreadable directory gives no ports.
std::vector<std::string> SerialPortNames(const std::filesystem::path& sysClassTty = kSysClassTty);

// A typed port name as a path: "/dev/" followed by the name, or the name
// itself when it starts with "/" (a pseudo-terminal's full path). The name is
// used as typed, so an empty one gives "/dev/", which cannot open.
std::string PortPathFromName(std::string_view typed);

}  // namespace zorit
