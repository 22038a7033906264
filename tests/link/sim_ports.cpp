/*
 * Finds a port name by its key in the semicolon-separated list, which is read from the environment
 * on each call.
 */
#include "tests/link/sim_ports.h"

#include <cstdlib>

namespace zorit::testing {
namespace {

std::optional<std::string> ListedPort(const std::string& entryName) {
  const char* listed = std::getenv("ZORIT_SIM_PORTS");
  if (listed == nullptr) return std::nullopt;
  // With the "=" the whole key must match: "late:1=" does not take the entry "late:10=COM5".
  const std::string wanted = entryName + "=";
  std::string_view entries = listed;
  while (!entries.empty()) {
    const std::size_t end = entries.find(';');
    const std::string_view entry = entries.substr(0, end);
    if (entry.starts_with(wanted)) return std::string(entry.substr(wanted.size()));
    // After the last entry, npos + 1 would wrap to 0 and scan that entry forever.
    entries = end == std::string_view::npos ? std::string_view{} : entries.substr(end + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SimulatedDevicePort(std::string_view fault, int channel) {
  return ListedPort(std::string(fault) + ":" + std::to_string(channel));
}

std::optional<std::string> NullDevicePort() {
  return ListedPort("dev-null");
}

}  // namespace zorit::testing
