#include "app/core/connection.h"

#include <chrono>

#include "app/core/connection_texts.h"
#include "app/core/device_results.h"
#include "app/core/device_thread.h"
#include "app/support/error_box.h"

namespace zorit::ui {
namespace {

// How often the open port is looked at for a lost line, and how often a lost
// port is looked for.
constexpr std::chrono::milliseconds kLineWatchInterval{250};
constexpr std::chrono::milliseconds kPortSearchInterval{1000};

QString LossReason(LineLoss loss, const std::string& path) {
  const QString port = QString::fromStdString(path);
  const QString what = loss == LineLoss::HangUp
                           ? QStringLiteral("линия оборвана (адаптер отключён)")
                           : QStringLiteral("ошибка ввода-вывода");
  return QStringLiteral("Порт %1: %2. Порт освобождён и ищется раз в секунду.").arg(port, what);
}

}  // namespace

Connection::Connection(DeviceResults& results, QObject* parent)
    : QObject(parent),
      results_(results),
      device_(results.Thread()),
      TimerLineWatch(this),
      TimerPortSearch(this) {
  setObjectName(QStringLiteral("Connection"));
  TimerLineWatch.setObjectName(QStringLiteral("TimerLineWatch"));
  TimerLineWatch.setInterval(kLineWatchInterval);
  TimerPortSearch.setObjectName(QStringLiteral("TimerPortSearch"));
  TimerPortSearch.setInterval(kPortSearchInterval);
  connect(&TimerLineWatch, &QTimer::timeout, this, [this] {
    if (device_.Idle()) device_.Submit(DeviceJob::CheckLine());
  });
  connect(&TimerPortSearch, &QTimer::timeout, this, [this] {
    if (device_.Idle()) device_.Submit(DeviceJob::Reopen(portPath_));
  });
  connect(&results_, &DeviceResults::PortAnswered, this,
          [this](const PortAnswer& answer) { TakeAnswer(answer); });
  connect(&results_, &DeviceResults::LineLost, this, [this](LineLoss loss) {
    if (state_ == ConnectionState::Connected) LoseLine(loss);
  });
}

// A connect while connected switches to the port named now; the open port is
// released first so it is never left held.
void Connection::Connect(const std::string& path, const std::string& stableFolder) {
  if (state_ == ConnectionState::Connected) {
    Disconnect();
  }
  TimerPortSearch.stop();
  // Whatever is still queued belongs to the port left behind.
  device_.CancelQueued();
  device_.Submit(DeviceJob::Open(path, stableFolder));
  SetState(ConnectionState::Connecting);
}

void Connection::Disconnect() {
  ReleasePort();
  SetReason(QString());
  SetState(ConnectionState::Disconnected);
}

void Connection::CloseAndWait() {
  TimerPortSearch.stop();
  if (state_ == ConnectionState::Connected || state_ == ConnectionState::Connecting) {
    Disconnect();
  }
  device_.CloseAndWait();
}

void Connection::TakeAnswer(const PortAnswer& answer) {
  if (answer.reopen) {
    if (state_ == ConnectionState::LostSearching) ReopenFinished(answer);
  } else if (state_ == ConnectionState::Connecting) {
    ConnectFinished(answer);
  }
}

void Connection::ConnectFinished(const PortAnswer& answer) {
  if (answer.opened) {
    BecomeConnected(answer.name, false);
    return;
  }
  SetReason(QStringLiteral("Порт %1: %2.")
                .arg(QString::fromStdString(answer.asked), RefusalText(answer.refusal)));
  SetState(ConnectionState::Failed);
}

void Connection::ReopenFinished(const PortAnswer& answer) {
  if (!answer.opened) {
    SetReason(
        QStringLiteral("%1\nПоследняя попытка: %2.").arg(lossReason_, RefusalText(answer.refusal)));
    return;
  }
  TimerPortSearch.stop();
  BecomeConnected(answer.name, true);
}

// The port goes by the name the session opened it under: a lost adapter
// taken back by its stable name has most likely come back under another
// device node, and the old node may be another device's by the next connect.
void Connection::BecomeConnected(const std::string& name, bool reopened) {
  emit PortOpened({name, portPath_, reopened});
  portPath_ = name;
  SetReason(QString());
  TimerLineWatch.start();
  SetState(ConnectionState::Connected);
}

void Connection::LoseLine(LineLoss loss) {
  ReleasePort();
  lossReason_ = LossReason(loss, portPath_);
  SetReason(lossReason_);
  SetState(ConnectionState::LostSearching);
  TimerPortSearch.start();
}

void Connection::ReleasePort() {
  TimerPortSearch.stop();
  TimerLineWatch.stop();
  // Nothing queued is sent any more; the port goes once the exchange in
  // flight has ended.
  device_.CancelQueued();
  device_.Submit(DeviceJob::Close());
}

void Connection::SetState(ConnectionState state) {
  state_ = state;
  emit StateChanged(state);
}

void Connection::SetReason(const QString& reason) {
  reason_ = reason;
  emit ReasonChanged(reason);
}

}  // namespace zorit::ui
