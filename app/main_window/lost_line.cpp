// A lost line: the USB adapter pulled, or the port failing under the panel.
// The port is released at once, so the adapter plugged back comes up under
// its old name, and that port is looked for once a second until it opens
// again; polling then resumes if it was on, as it does when the technician
// connects by hand meanwhile. Only the same port is taken back (its stable
// name, or the same device node under the old name), and only once the
// device answered a read: another program's terminal that took the old name
// is neither written to nor changed, and the tooltip says why the last
// attempt failed. Connecting or disconnecting by hand ends the search. The
// device thread looks at the line after every job, and on the watch timer's
// tick when it has nothing else to do; the search's attempts run there too.

#include <QCheckBox>

#include "app/core/connection_texts.h"
#include "app/core/connection_tooltip.h"
#include "app/main_window/Unit1.h"

namespace {

QString LossReason(zorit::LineLoss loss, const std::string& path) {
  const QString port = QString::fromStdString(path);
  const QString what = loss == zorit::LineLoss::HangUp
                           ? QStringLiteral("линия оборвана (адаптер отключён)")
                           : QStringLiteral("ошибка ввода-вывода");
  return QStringLiteral("Порт %1: %2. Порт освобождён и ищется раз в секунду.").arg(port, what);
}

}  // namespace

void TForm1::TimerLineWatchTimer(QObject*) {
  if (device_.Idle()) {
    device_.Submit(zorit::ui::DeviceJob::CheckLine());
  }
}

// The disconnect steps release the port; the state is then that of a
// failed connect, with the reason in the label's tooltip.
void TForm1::LoseLine(zorit::LineLoss loss) {
  const bool polling = CheckBoxReadMeas->isChecked();
  RunDisconnectSteps();
  SpeedButtonDisconnect->setChecked(true);
  LabelConnStat->setText(zorit::ui::kConnectFailedText);
  lossReason_ = LossReason(loss, portPath_);
  connectionTooltip_->SetReason(lossReason_);
  pollingWhenLost_ = polling;
  TimerPortSearch.start();
}

void TForm1::TimerPortSearchTimer(QObject*) {
  if (device_.Idle()) {
    device_.Submit(zorit::ui::DeviceJob::Reopen(portPath_));
  }
}

void TForm1::ReopenFinished(const zorit::ui::DeviceJobResult& result) {
  if (result.openStatus != zorit::kPortOpen) {
    connectionTooltip_->SetReason(QStringLiteral("%1\nПоследняя попытка: %2.")
                                      .arg(lossReason_, zorit::ui::RefusalText(result.refusal)));
    return;
  }
  EndPortSearch();
  SpeedButtonConnect->setChecked(true);
  // The port box names the port as it goes by now: the adapter taken back
  // by its stable name has most likely come back under another device node,
  // and the old node may be another device's by the next connect.
  if (result.portName != portPath_) {
    ComboBoxComPort->setEditText(QString::fromStdString(result.portName));
  }
  ShowConnected(result.portName);
  ResumePolling();
}

void TForm1::ResumePolling() {
  const bool resume = pollingWhenLost_;
  pollingWhenLost_ = false;
  // Checking the box runs its handler: one poll at once, then the timer.
  CheckBoxReadMeas->setChecked(resume);
}

void TForm1::EndPortSearch() {
  TimerPortSearch.stop();
}
