/*
 * Carries jobs from the window's thread to a worker that owns the session, and their results back.
 * Submit stamps a job with an id and the current generation and emits Queued; the worker's Run
 * executes or drops it and emits Finished, which Deliver passes on after counting the job off.
 * Both hops are queued connections, so jobs and results keep their order. The two threads share
 * just two atomics: the generation, raised by the window to cancel, and the port-open flag, set by
 * the worker.
 */
#include "app/core/device_thread.h"

#include <utility>

namespace zorit::ui {

namespace {

// Channel 1 is only a filler for the kinds that address no channel, such as Open or Close.
DeviceJob JobOf(DeviceJob::Kind kind, int channel = 1) {
  DeviceJob job;
  job.kind = kind;
  job.channel = channel;
  return job;
}

}  // namespace

DeviceJob DeviceJob::Open(std::string path, std::string stableFolder) {
  DeviceJob job = JobOf(Kind::Open);
  job.path = std::move(path);
  job.stableFolder = std::move(stableFolder);
  return job;
}

DeviceJob DeviceJob::Reopen(std::string path) {
  DeviceJob job = JobOf(Kind::Reopen);
  job.path = std::move(path);
  return job;
}

DeviceJob DeviceJob::Close() {
  return JobOf(Kind::Close);
}

DeviceJob DeviceJob::CheckLine() {
  return JobOf(Kind::CheckLine);
}

DeviceJob DeviceJob::ReadMeas(int channel) {
  return JobOf(Kind::ReadMeas, channel);
}

DeviceJob DeviceJob::ReadParams(int channel) {
  return JobOf(Kind::ReadParams, channel);
}

DeviceJob DeviceJob::WriteParams(int channel, const ParamImage& image) {
  DeviceJob job = JobOf(Kind::WriteParams, channel);
  job.image = image;
  return job;
}

DeviceJob DeviceJob::Calibrate(int channel, const Calibration& calibration) {
  DeviceJob job = JobOf(Kind::Calibrate, channel);
  job.calibration = calibration;
  return job;
}

DeviceWorker::DeviceWorker(const std::atomic<std::uint64_t>& generation,
                           std::atomic<bool>& portOpen)
    : generation_(generation), portOpen_(portOpen) {}

void DeviceWorker::Run(const DeviceJob& job) {
  DeviceJobResult result;
  result.job = job;
  // A port asked to close is closed whatever was cancelled meanwhile. Once
  // the line is lost nothing more is sent on it: the jobs queued behind the
  // exchange that found it lost are cancelled until the port is opened or
  // closed again.
  const bool opensOrCloses = job.kind == DeviceJob::Kind::Open ||
                             job.kind == DeviceJob::Kind::Reopen ||
                             job.kind == DeviceJob::Kind::Close;
  // A job stamped 3 that is reached after a cancel raised the generation to 4 is dropped, while
  // one submitted after the cancel carries 4 and runs.
  if ((job.kind != DeviceJob::Kind::Close && job.generation != generation_.load()) ||
      (lineLost_ && !opensOrCloses)) {
    result.cancelled = true;
  } else {
    RunOnSession(result);
    // Looked up after every job that ran, which is why CheckLine has nothing to do of its own in
    // RunOnSession.
    result.loss = session_.LineLost();
    // While the flag is set only an open or a close gets this far, so only those can clear it.
    lineLost_ = result.loss != LineLoss::None;
  }
  // Updated before the signal, so whoever handles the result finds PortOpen() no older than this
  // job.
  portOpen_ = session_.IsOpen();
  emit Finished(result);
}

// Goes around Run and emits no Finished, so it must not be counted in unfinished_.
void DeviceWorker::Close() {
  session_.Close();
  portOpen_ = false;
}

void DeviceWorker::RunOnSession(DeviceJobResult& result) {
  const DeviceJob& job = result.job;
  switch (job.kind) {
    case DeviceJob::Kind::Open:
      result.openStatus = session_.Open(job.path, &result.refusal, job.stableFolder);
      result.portName = session_.PortName();
      return;
    case DeviceJob::Kind::Reopen:
      // The outcome is handed in as well, so the reads that try the reopened port reach the
      // exchange log like any others.
      result.openStatus = session_.Reopen(job.path, &result.refusal, &result.outcome);
      result.portName = session_.PortName();
      return;
    case DeviceJob::Kind::Close:
      session_.Close();
      return;
    case DeviceJob::Kind::CheckLine:
      return;
    case DeviceJob::Kind::ReadMeas: {
      MeasReading reading = session_.ReadMeas(job.channel);
      // The image is taken out first, because the next statement moves from the reading.
      if (reading.Ok()) result.meas = reading.image;
      result.outcome = std::move(reading);
      return;
    }
    case DeviceJob::Kind::ReadParams: {
      ParamReading reading = session_.ReadParams(job.channel);
      if (reading.Ok()) result.params = reading.image;
      result.outcome = std::move(reading);
      return;
    }
    case DeviceJob::Kind::WriteParams:
      result.outcome = session_.WriteParams(job.channel, job.image);
      return;
    case DeviceJob::Kind::Calibrate: {
      CalibrationOutcome outcome = session_.Calibrate(job.channel, job.calibration);
      result.params = outcome.readBack;
      result.outcome = std::move(outcome);
      return;
    }
  }
}

// The worker is built before generation_ and portOpen_, which are declared after it, so its
// constructor may bind references to them but must not read them.
DeviceThread::DeviceThread(QObject* parent)
    : QObject(parent), worker_(new DeviceWorker(generation_, portOpen_)) {
  // Queued connections copy their arguments into events, for which Qt has to know both types.
  qRegisterMetaType<DeviceJob>();
  qRegisterMetaType<DeviceJobResult>();
  thread_.setObjectName(QStringLiteral("device"));
  // An object with a parent cannot change threads, so the worker has none and the destructor
  // deletes it by hand.
  worker_->moveToThread(&thread_);
  connect(this, &DeviceThread::Queued, worker_, &DeviceWorker::Run, Qt::QueuedConnection);
  connect(worker_, &DeviceWorker::Finished, this, &DeviceThread::Deliver, Qt::QueuedConnection);
  thread_.start();
}

DeviceThread::~DeviceThread() {
  // The blocking call needs the worker's event loop, so it comes before quit(). The worker is
  // deleted only after wait(), when nothing can be running in it.
  CloseAndWait();
  thread_.quit();
  thread_.wait();
  delete worker_;
}

std::uint64_t DeviceThread::Submit(DeviceJob job) {
  // Ids start at 1, so 0 can stand for no job, as in Poller's lastJob_. Neither this counter nor
  // unfinished_ is atomic: submit from the window's thread only.
  job.id = nextId_++;
  job.generation = generation_.load();
  ++unfinished_;
  emit Queued(job);
  return job.id;
}

void DeviceThread::CancelQueued() {
  ++generation_;
}

// Must not be called on the device thread, where the blocking call would wait for itself.
void DeviceThread::CloseAndWait() {
  CancelQueued();
  // Queued behind every job submitted, so it runs once the one in flight
  // has ended and the cancelled ones were passed over.
  QMetaObject::invokeMethod(worker_, &DeviceWorker::Close, Qt::BlockingQueuedConnection);
}

bool DeviceThread::IsCurrent(const DeviceJobResult& result) const {
  // The generation is compared again here because a cancel may have come while the job was already
  // running.
  return !result.cancelled && result.job.generation == generation_.load();
}

void DeviceThread::Deliver(const DeviceJobResult& result) {
  // Counted off before the signal, so Idle() is already true in a slot that handles the last
  // result.
  --unfinished_;
  emit Finished(result);
}

}  // namespace zorit::ui
