#pragma once
// Every result of the device thread comes back to the window's thread
// through here, once, and each reply is decoded here once: whoever needs a
// result connects to the signal that carries it in the form it needs. The
// tables and the label, the trend's history, the recording, the exchange
// log, the connection and the guide each connect themselves.
//
// A result of a job submitted before the last cancel (a disconnect, a lost
// line) reaches only the exchange log and those waiting on that very job:
// its answer belongs to a port since let go.

#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "app/core/device_thread.h"
#include "device/meas_block.h"
#include "device/param_block.h"
#include "link/exchange_record.h"
#include "session/calibrations.h"
#include "session/exchange_what.h"

namespace zorit::ui {

// A channel's measurement read of a poll.
struct MeasurementRead {
  int channel = 1;  // 1 or 2
  // When the request went out.
  std::chrono::system_clock::time_point time;
  int status = kReplyOk;
  // The block as read, decoded, with the ten texts as the table shows them
  // (in the user's decimal separator); none when the read failed.
  std::optional<MeasBlock> block;
  std::array<std::string, 10> texts;
  // Why the read failed, as the table's tooltip says it.
  std::string failure;

  bool Ok() const { return block.has_value(); }
  // The concentration where a chart can place it: none for a failed read or
  // a NaN or an infinity in the register.
  std::optional<double> Concentration() const;
};

// A channel's parameter block read ("Прочитать").
struct ParamsRead {
  int channel = 1;
  int status = kReplyOk;
  // The block as read, with the fifteen texts as the table shows them; none
  // when the read failed.
  std::optional<ParamImage> image;
  std::array<std::string, 15> texts;
};

// A calibration command and the block read back once the device took it.
struct CalibrationDone {
  int channel = 1;
  Calibration calibration = CalZero();
  int status = kReplyOk;
  std::optional<ParamImage> readBack;
};

// A port opened or refused, for a connect by hand or the search for a lost one.
struct PortAnswer {
  bool reopen = false;  // the search's attempt, not a connect by hand
  bool opened = false;
  std::string asked;  // the path the job was given
  std::string name;   // the name the open port goes by
  OpenRefusal refusal = OpenRefusal::None;
};

class DeviceResults : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  DeviceResults(DeviceThread& device, QObject* parent);

  DeviceThread& Thread() const { return device_; }
  // The channel's (1 or 2) name as the device's parameter block last gave
  // it, trimmed; empty before any read.
  const QString& DeviceName(int channel) const;

  // One result of the device thread; connected to it, public for the
  // benchmarks that feed results without a device.
  void Take(const DeviceJobResult& result);

 signals:
  // Every exchange on the line, of every job, once it ended.
  void ExchangeDone(const zorit::ExchangeWhat& what, const zorit::ExchangeRecord& record);
  // Every job, after its exchanges were told and whatever it showed was
  // sent: for whoever waits on a job by its id.
  void JobFinished(const zorit::ui::DeviceJobResult& result);

  // Of the main window's own jobs, current ones only.
  void MeasurementReceived(const zorit::ui::MeasurementRead& read);
  void ParamsReceived(const zorit::ui::ParamsRead& read);
  void ParamsWritten(int channel, int status);
  void CalibrationFinished(const zorit::ui::CalibrationDone& done);
  void PortAnswered(const zorit::ui::PortAnswer& answer);

  // Of any current job: the device's name for a channel, at every read of
  // its block, and a line found lost.
  void DeviceNamed(int channel, const QString& name);
  void LineLost(zorit::LineLoss loss);

 private:
  void ShowOnPages(const DeviceJobResult& result);
  void TakeDeviceName(int channel, const ParamImage& block);

  DeviceThread& device_;
  std::array<QString, kChannels> deviceNames_;
};

}  // namespace zorit::ui
