// A lost line: the USB adapter pulled, or the port failing under the panel.
// The port is released at once, so the adapter plugged back comes up under
// its old name, and that port is looked for once a second until it opens
// again; polling then resumes if it was on. Connecting or disconnecting by
// hand ends the search.

#include <QCheckBox>

#include "app/Unit1.h"
#include "app/connection_texts.h"
#include "link/serial_port.h"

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
  if (const zorit::LineLoss loss = zorit::PortLost(zorit::PortHandle);
      loss != zorit::LineLoss::None) {
    LoseLine(loss);
  }
}

// The disconnect steps release the port; the state is then that of a
// failed connect, with the reason in the label's tooltip.
void TForm1::LoseLine(zorit::LineLoss loss) {
  const bool polling = CheckBoxReadMeas->isChecked();
  RunDisconnectSteps();
  SpeedButtonDisconnect->setChecked(true);
  LabelConnStat->setText(zorit::ui::kConnectFailedText);
  LabelConnStat->setToolTip(LossReason(loss, portPath_));
  pollingWhenLost_ = polling;
  TimerPortSearch.start();
}

void TForm1::TimerPortSearchTimer(QObject*) {
  if (zorit::OpenPort(zorit::PortHandle, portPath_) != zorit::kPortOpen) {
    return;
  }
  EndPortSearch();
  SpeedButtonConnect->setChecked(true);
  ShowConnected(portPath_);
  // Checking the box runs its handler: one poll at once, then the timer.
  CheckBoxReadMeas->setChecked(pollingWhenLost_);
}

void TForm1::EndPortSearch() {
  TimerPortSearch.stop();
}
