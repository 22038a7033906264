// ports: the serial ports present, one name a line, as the panel's box lists them.

#include <ostream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "link/port_names.h"

namespace zorit::cli {

int RunPorts(std::ostream& out) {
  for (const std::string& name : SerialPortNames()) out << name << '\n';
  out.flush();
  return kDone;
}

}  // namespace zorit::cli
