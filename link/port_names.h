#pragma once
// The serial ports present on this machine, by the names a technician types,
// and the path that a typed name stands for. One implementation per platform:
// port_names_posix.cpp and port_names_win32.cpp.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorit {

#if defined(_WIN32)
// The registry key under HKEY_LOCAL_MACHINE where the serial drivers list
// the COM ports they serve, one value per port with the port's name as data.
using PortListSource = std::wstring;
inline const PortListSource kPortListSource = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// What the port box shows when no port is found.
inline constexpr std::string_view kFallbackPortName = "COM1";
#else
// Where the kernel lists its terminals (one entry per tty, with a "device"
// link when real hardware stands behind it).
using PortListSource = std::filesystem::path;
inline const PortListSource kPortListSource = "/sys/class/tty";
// What the port box shows when no port is found.
inline constexpr std::string_view kFallbackPortName = "ttyUSB0";
#endif

// The serial ports listed in source, by name.
// On Linux, source is a sysfs tty folder: USB adapters, then ACM ones, then
// on-board ports that have a UART behind them (a ttyS whose "type" is not 0),
// each group in natural order (ttyS2 before ttyS10). A missing or unreadable
// folder gives no ports.
// On Windows, source is a registry key under HKEY_LOCAL_MACHINE: the names
// held in its string values, in natural order (COM2 before COM10). A missing
// key gives no ports.
std::vector<std::string> SerialPortNames(const PortListSource& source = kPortListSource);

// A typed port name as a path. On Linux: "/dev/" followed by the name, or the
// name itself when it starts with "/" (a pseudo-terminal's full path). On
// Windows: "\\.\" followed by the name, the device namespace under which
// COM10 and above open as well as COM1 to COM9. The name is used as typed, so
// an empty one gives a path that cannot open.
std::string PortPathFromName(std::string_view typed);

#if !defined(_WIN32)
// Where udev keeps a link per serial adapter, named after its maker, model
// and serial number, so it stays the same whichever ttyUSB number it gets.
inline const std::filesystem::path kStablePortFolder = "/dev/serial/by-id";
#endif

// The stable paths that stand for the port of that name: on Linux the links
// in /dev/serial/by-id that lead to it, by name; none when the
// folder is missing (no adapter plugged, or no udev). On Windows none: a COM
// name is already what the port box keeps.
std::vector<std::string> StablePortPaths(std::string_view name);

}  // namespace zorit
