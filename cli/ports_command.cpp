// ports: the serial ports present, one name a line, as the panel's box lists them;
// with --long each followed by the stable paths that lead to it, tab-separated.

#include <ostream>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "link/port_names.h"

namespace zorit::cli {

int RunPorts(const PortsOptions& options, std::ostream& out) {
  for (const std::string& name : SerialPortNames()) {
    out << name;
    if (options.stableNames) {
      for (const std::string& path : StablePortPaths(name)) out << '\t' << path;
    }
    out << '\n';
    ThrowIfNotWritten(out, kStandardOutputName);
  }
  FlushChecked(out, kStandardOutputName);
  return kDone;
}

}  // namespace zorit::cli
