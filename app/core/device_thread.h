#pragma once
// The device session on a thread of its own, so the window never waits on
// the line. The window submits jobs; the worker runs them one at a time, in
// the order submitted, and every result comes back to the window's thread as
// a queued signal.
//
// Cancelling drops every job not yet started: each still comes back, marked
// cancelled, so the window can free what waited on it. The exchange in
// flight is never cut short (it ends within 1.8 s, a failed one usually
// within 600 ms); its result comes back
// as of an earlier generation, which the window shows nowhere but in the
// exchange log.

#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "link/serial_port.h"
#include "session/device_session.h"

namespace zorit::ui {

struct DeviceJob {
  enum class Kind {
    Open,        // the technician's "Подключить"
    Reopen,      // the lost port looked for again: the same port, and the device answers
    Close,       // always run, even once cancelled
    CheckLine,   // only the look at the line every job ends with
    ReadMeas,    // one channel of a poll
    ReadParams,  // a parameter table's "Прочитать"
    WriteParams,
    Calibrate,  // the command, then the block read back
  };
  Kind kind = Kind::CheckLine;
  int channel = 1;
  std::string path;          // Open, Reopen
  std::string stableFolder;  // Open: where adapters' stable names are; empty: the system's
  ParamImage image{};        // WriteParams
  Calibration calibration = CalZero();  // Calibrate
  // Whether the main window's pages show the result. A job of another
  // window (the calibration guide) goes to that window alone; the main
  // window only logs its exchanges and watches it for a lost line.
  bool forPages = true;
  // Stamped by DeviceThread::Submit.
  std::uint64_t id = 0;
  std::uint64_t generation = 0;

  // Each kind with the fields it takes, so no submit site fills them by hand.
  static DeviceJob Open(std::string path, std::string stableFolder);
  static DeviceJob Reopen(std::string path);
  static DeviceJob Close();
  static DeviceJob CheckLine();
  static DeviceJob ReadMeas(int channel);
  static DeviceJob ReadParams(int channel);
  static DeviceJob WriteParams(int channel, const ParamImage& image);
  static DeviceJob Calibrate(int channel, const Calibration& calibration);
};

struct DeviceJobResult {
  DeviceJob job;
  bool cancelled = false;                   // dropped unrun
  int openStatus = kPortOpenFailed;         // Open, Reopen
  OpenRefusal refusal = OpenRefusal::None;  // why Open or Reopen failed
  // Open, Reopen: the name the port opened goes by (a lost adapter taken back
  // by its stable name goes by that name from then on).
  std::string portName;
  // The line as found after the job: a pulled adapter shows here.
  LineLoss loss = LineLoss::None;
  // Status, exchanges and failure of ReadMeas, ReadParams, WriteParams and
  // Calibrate, and of the reads that try a reopened port; the block read is
  // in meas or params.
  JobOutcome outcome;
  std::optional<MeasImage> meas;
  std::optional<ParamImage> params;  // ReadParams; Calibrate's block read back
};

// Lives on the device thread and owns the session.
class DeviceWorker : public QObject {
  Q_OBJECT
 public:
  DeviceWorker(const std::atomic<std::uint64_t>& generation, std::atomic<bool>& portOpen);

  void Run(const zorit::ui::DeviceJob& job);
  void Close();

 signals:
  void Finished(const zorit::ui::DeviceJobResult& result);

 private:
  void RunOnSession(DeviceJobResult& result);

  DeviceSession session_;
  bool lineLost_ = false;
  const std::atomic<std::uint64_t>& generation_;
  std::atomic<bool>& portOpen_;
};

// Lives on the window's thread.
class DeviceThread : public QObject {
  Q_OBJECT
 public:
  explicit DeviceThread(QObject* parent = nullptr);
  // Cancels, releases the port and ends the thread.
  ~DeviceThread() override;

  // Queues the job behind all others; its id.
  std::uint64_t Submit(DeviceJob job);
  // Drops every job not yet started.
  void CancelQueued();
  // Cancels, then releases the port once the exchange in flight has ended;
  // blocks the calling thread for at most that exchange.
  void CloseAndWait();

  // Whether the result is of a job submitted since the last cancel.
  bool IsCurrent(const DeviceJobResult& result) const;
  // Nothing queued, running, or finished and not yet delivered.
  bool Idle() const { return unfinished_ == 0; }
  // Whether the session holds a port, as the worker last left it.
  bool PortOpen() const { return portOpen_.load(); }

 signals:
  void Finished(const zorit::ui::DeviceJobResult& result);
  // To the worker, queued onto its thread.
  void Queued(const zorit::ui::DeviceJob& job);

 private:
  void Deliver(const DeviceJobResult& result);

  QThread thread_;
  DeviceWorker* worker_;
  std::atomic<std::uint64_t> generation_{1};
  std::atomic<bool> portOpen_{false};
  std::uint64_t nextId_ = 1;
  int unfinished_ = 0;
};

}  // namespace zorit::ui
