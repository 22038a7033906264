/*
 * Turns each finished device job into signals for the rest of the window. Take receives the result
 * from DeviceThread::Finished, tells its exchanges first, and then, only if the job is still
 * current, passes on the device's name, the decoded reply and a lost line. JobFinished closes the
 * sequence for every result, current or not. The small converters at the top build what the
 * signals carry, and the channel names kept here are the only state.
 */
#include "app/core/device_results.h"

#include <cmath>
#include <cstddef>

#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "device/block_fields.h"

namespace zorit::ui {
namespace {

// Null when the table has no such row; TakeDeviceName then leaves the known name as it was.
const FieldSpec* NameField() {
  for (const FieldSpec& field : ParamRows()) {
    if (field.name == "Name") {
      return &field;
    }
  }
  return nullptr;
}

MeasurementRead MeasurementOf(const DeviceJobResult& result) {
  MeasurementRead read;
  read.channel = result.job.channel;
  read.status = result.outcome.status;
  // front() needs at least one exchange in the result. A cancelled job never ran and has none to
  // offer, but IsCurrent in Take stops it before it gets here.
  const ExchangeRecord& record = result.outcome.exchanges.front().record;
  read.time = record.started;
  if (result.meas) {
    read.block = DecodeMeasBlock(*result.meas);
    read.texts = MeasTexts(*result.meas, UserDecimalSeparator());
  } else {
    read.failure = DescribeOutcome(record);
  }
  return read;
}

ParamsRead ParamsOf(const DeviceJobResult& result) {
  ParamsRead read;
  read.channel = result.job.channel;
  read.status = result.outcome.status;
  if (result.params) {
    read.image = *result.params;
    read.texts = ParamTexts(*read.image, UserDecimalSeparator());
  }
  return read;
}

PortAnswer PortAnswerOf(const DeviceJobResult& result) {
  PortAnswer answer;
  answer.reopen = result.job.kind == DeviceJob::Kind::Reopen;
  answer.opened = result.openStatus == kPortOpen;
  answer.asked = result.job.path;
  answer.name = result.portName;
  answer.refusal = result.refusal;
  return answer;
}

}  // namespace

std::optional<double> MeasurementRead::Concentration() const {
  // A NaN or an infinity comes out like a failed read, so a chart never has to test the value
  // itself.
  if (!block || !std::isfinite(block->Concentration)) {
    return std::nullopt;
  }
  return block->Concentration;
}

DeviceResults::DeviceResults(DeviceThread& device, QObject* parent)
    : QObject(parent), device_(device) {
  setObjectName(QStringLiteral("DeviceResults"));
  connect(&device_, &DeviceThread::Finished, this,
          [this](const DeviceJobResult& result) { Guarded([&] { Take(result); }); });
}

const QString& DeviceResults::DeviceName(int channel) const {
  // Channels count from 1 and the array from 0, so channel 2 is element 1. A channel of 0 would
  // wrap to a huge index.
  return deviceNames_[static_cast<std::size_t>(channel - 1)];
}

void DeviceResults::Take(const DeviceJobResult& result) {
  for (const SessionExchange& exchange : result.outcome.exchanges) {
    emit ExchangeDone(exchange.what, exchange.record);
  }
  if (device_.IsCurrent(result)) {
    if (result.params) {
      // Stored before ShowOnPages, so a slot on ParamsReceived that asks DeviceName already gets
      // the name from this very block.
      TakeDeviceName(result.job.channel, *result.params);
    }
    if (result.job.forPages) {
      ShowOnPages(result);
    }
    if (result.loss != LineLoss::None) {
      emit LineLost(result.loss);
    }
  }
  // Outside the check above, because a waiter must hear of a cancelled job too: Poller clears its
  // running poll on this signal.
  emit JobFinished(result);
}

void DeviceResults::ShowOnPages(const DeviceJobResult& result) {
  using Kind = DeviceJob::Kind;
  switch (result.job.kind) {
    case Kind::Open:
    case Kind::Reopen:
      emit PortAnswered(PortAnswerOf(result));
      return;
    case Kind::ReadMeas:
      emit MeasurementReceived(MeasurementOf(result));
      return;
    case Kind::ReadParams:
      emit ParamsReceived(ParamsOf(result));
      return;
    case Kind::WriteParams:
      emit ParamsWritten(result.job.channel, result.outcome.status);
      return;
    case Kind::Calibrate:
      emit CalibrationFinished(
          {result.job.channel, result.job.calibration, result.outcome.status, result.params});
      return;
    // Nothing for the pages here; a line that CheckLine finds lost is told by Take through
    // LineLost.
    case Kind::Close:
    case Kind::CheckLine:
      return;
  }
}

void DeviceResults::TakeDeviceName(int channel, const ParamImage& block) {
  const FieldSpec* name = NameField();
  if (name == nullptr) {
    return;
  }
  QString& known = deviceNames_[static_cast<std::size_t>(channel - 1)];
  known = QString::fromStdString(FieldText(block, *name, UserDecimalSeparator())).trimmed();
  emit DeviceNamed(channel, known);
}

}  // namespace zorit::ui
