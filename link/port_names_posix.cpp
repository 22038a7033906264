/*
 * Lists ports by sorting sysfs tty entries into groups by name prefix and backing hardware, then
 * joining the groups. Separately, it turns a typed name into a path and finds the links that
 * resolve to the same node. Directory errors arrive as error codes and end a listing with what was
 * found so far.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <system_error>

#include "link/port_name_order.h"
#include "link/port_names.h"

namespace zorit {
namespace {

namespace fs = std::filesystem;

// The first three values index the groups array in SerialPortNames and set the listing order, so
// NotSerial must stay last.
enum class PortGroup { UsbAdapter, AcmAdapter, OnBoard, NotSerial };

bool HasDevice(const fs::path& entry) {
  std::error_code error;
  return fs::exists(entry / "device", error);
}

// The 8250 driver registers every ttyS it might serve; "type" 0 means no
// UART answered at that address.
bool HasUart(const fs::path& entry) {
  std::ifstream typeFile(entry / "type");
  int type = 0;
  // A missing or unreadable type file fails the extraction and counts as no UART.
  return typeFile >> type && type != 0;
}

PortGroup GroupOf(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (!HasDevice(entry)) {
    return PortGroup::NotSerial;
  }
  if (name.starts_with("ttyUSB")) {
    return PortGroup::UsbAdapter;
  }
  if (name.starts_with("ttyACM")) {
    return PortGroup::AcmAdapter;
  }
  if (name.starts_with("ttyS")) {
    return HasUart(entry) ? PortGroup::OnBoard : PortGroup::NotSerial;
  }
  return PortGroup::NotSerial;
}

}  // namespace

std::vector<std::string> SerialPortNames(const PortListSource& sysClassTty) {
  std::array<std::vector<std::string>, 3> groups;  // by PortGroup, the listed ones
  std::error_code error;
  for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
       it.increment(error)) {
    const PortGroup group = GroupOf(it->path());
    if (group != PortGroup::NotSerial) {
      groups[static_cast<std::size_t>(group)].push_back(it->path().filename().string());
    }
  }
  std::vector<std::string> names;
  for (std::vector<std::string>& group : groups) {
    // Sorted group by group, ttyUSB10 stays ahead of ttyACM0; one sort over all names would
    // reverse them.
    SortPortNamesNaturally(group);
    names.insert(names.end(), group.begin(), group.end());
  }
  return names;
}

std::string PortPathFromName(std::string_view typed) {
  return typed.starts_with('/') ? std::string(typed) : "/dev/" + std::string(typed);
}

std::vector<std::string> StablePortPaths(std::string_view name) {
  std::vector<std::string> paths;
  std::error_code error;
  const auto port = fs::canonical(PortPathFromName(name), error);
  if (error) return paths;
  // A link whose adapter went meanwhile resolves to nothing and is passed by.
  for (fs::directory_iterator entry(kStablePortFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    // Kept apart from error, which the loop condition tests, so one dangling link does not end the
    // search.
    std::error_code unresolved;
    if (fs::canonical(entry->path(), unresolved) == port && !unresolved) {
      paths.push_back(entry->path().string());
    }
  }
  // Directory iteration has no specified order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace zorit
