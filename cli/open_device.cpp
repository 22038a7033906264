#include "cli/open_device.h"

#include "cli/exchange_trace.h"
#include "cli/platform.h"

namespace zorit::cli {

std::unique_ptr<DeviceSession> OpenDevice(const std::string& path, std::ostream* trace,
                                          const std::string& stableFolder) {
  auto device = std::make_unique<DeviceSession>();
  switch (device->Open(path, nullptr, stableFolder)) {
    case kPortOpen:
      break;
    case kPortSettingsRefused:
      throw CommandFailure(kPortFailed, path + " refused the line settings (115200 8N1)");
    case kPortTimeoutsRefused:
      throw CommandFailure(kPortFailed, path + " refused the read time-outs");
    default:
      throw CommandFailure(kPortFailed, WhyPortDidNotOpen(path));
  }
  if (trace != nullptr) {
    device->SetExchangeObserver([trace](const SessionExchange& exchange) {
      *trace << TraceLine(exchange.record, DescribeExchange(exchange.what)) << std::endl;
    });
  }
  return device;
}

}  // namespace zorit::cli
