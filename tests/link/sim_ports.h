#pragma once
// The COM ports behind which the test runner started simulated devices, one
// per fault placement, as it passes them in ZORIT_SIM_PORTS
// ("none:0=COM20;late:1=COM21").

#include <optional>
#include <string>
#include <string_view>

namespace zorit::testing {

// The COM port name of the simulated device with this fault ("none",
// "silent", "bad-crc", ...) on this channel (0 both, 1 or 2), or nothing when
// the runner started none such.
std::optional<std::string> SimulatedDevicePort(std::string_view fault, int channel);

// The COM port that the runner mapped to /dev/null (its entry "dev-null"): it
// opens, but it is no serial line.
std::optional<std::string> NullDevicePort();

}  // namespace zorit::testing
