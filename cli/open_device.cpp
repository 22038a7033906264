#include "cli/open_device.h"

#include "cli/exchange_trace.h"
#include "cli/platform.h"
#include "link/serial_port.h"

namespace zorit::cli {
namespace {

// Why the port at path could not be opened, from what the port layer found,
// as a technician can act on it. Nothing opens the port again to ask: a
// terminal that is no port is refused before it is opened.
std::string WhyPortDidNotOpen(const std::string& path, OpenRefusal refusal) {
  switch (refusal) {
    case OpenRefusal::Missing:
      return "no such port: " + path;
    case OpenRefusal::Busy:
      return "the port is busy: another program holds " + path;
    case OpenRefusal::NoPermission:
      return "permission denied: " + path +
             " (serial ports belong to the dialout group: sudo usermod -aG dialout $USER, then "
             "log in again)";
    case OpenRefusal::NotASerialPort:
    case OpenRefusal::PtyMultiplexer:
      return path + " is not a serial port";
    case OpenRefusal::ControllingTerminal:
      return path + " is the terminal zorit runs in, not a serial port";
    default:
      return "could not open " + path;
  }
}

}  // namespace

std::unique_ptr<DeviceSession> OpenDevice(const std::string& path, std::ostream* trace,
                                          const std::string& stableFolder) {
  auto device = std::make_unique<DeviceSession>();
  OpenRefusal refusal = OpenRefusal::None;
  switch (device->Open(path, &refusal, stableFolder)) {
    case kPortOpen:
      break;
    case kPortSettingsRefused:
      throw CommandFailure(kPortFailed, path + " refused the line settings (115200 8N1)");
    case kPortTimeoutsRefused:
      throw CommandFailure(kPortFailed, path + " refused the read time-outs");
    default:
      throw CommandFailure(kPortFailed, WhyPortDidNotOpen(path, refusal));
  }
  if (trace != nullptr) {
    device->SetExchangeObserver([trace](const SessionExchange& exchange) {
      *trace << TraceLine(exchange.record, DescribeExchange(exchange.what)) << std::endl;
    });
  }
  return device;
}

}  // namespace zorit::cli
