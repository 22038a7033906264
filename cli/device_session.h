#pragma once
// The device on an open port, one transaction at a time, each traced when
// asked. The port is closed when the session ends, whatever ended it.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "link/exchange_record.h"
#include "link/serial_port.h"

namespace zorit::cli {

// The three calibrations of a channel and where they leave their point.
struct Calibration {
  const char* name;               // as typed: "zero", "value", "value2"
  const char* words;              // in the exchange log's words
  std::uint16_t commandRegister;  // channel 1's; channel 2 adds its base
  const char* pointField;         // the parameter that takes the ADC counts of the point
};

// Nothing for a name that is not one of the three.
std::optional<Calibration> CalibrationNamed(const std::string& name);

class DeviceSession {
 public:
  // Opens the port at path. Throws CommandFailure(kPortFailed) with the
  // reason when it cannot. trace, when given, gets one line per exchange.
  DeviceSession(const std::string& path, std::ostream* trace);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Channels are 1 and 2. The three below throw CommandFailure(kDeviceFailed)
  // with what failed and why when the device does not give the right reply.
  ParamImage ReadParams(int channel);
  void WriteParams(int channel, const ParamImage& image);
  void SendCalibration(int channel, const Calibration& calibration);

  // A poll may fail without ending a command: nothing then, and the reason
  // in LastFailure().
  std::optional<MeasImage> ReadMeas(int channel);
  const std::string& LastFailure() const { return lastFailure_; }

 private:
  // The status of a transaction; the record traced, and its reason kept.
  int Finish(int status, const ExchangeRecord& record, const std::string& what);
  [[noreturn]] void Fail(const std::string& what) const;

  PortDescriptor port_ = kNoPort;
  std::ostream* trace_;
  std::string lastFailure_;
};

}  // namespace zorit::cli
