#include "app/main_window/measurement_panel.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/core/connection.h"
#include "app/core/device_results.h"
#include "app/core/poller.h"
#include "app/main_window/exchange_status.h"
#include "app/main_window/grid_texts.h"
#include "app/support/guarded_handler.h"
#include "app/widgets/value_list_editor.h"

namespace zorit::ui {

MeasurementPanel::MeasurementPanel(const Widgets& widgets, DeviceResults& results, Poller& poller,
                                   Connection& connection, QObject* parent)
    : QObject(parent), widgets_(widgets), poller_(poller) {
  // Bound to the checked state, not the click, so a tick set from the
  // keyboard switches polling too.
  OnSignal(widgets_.CheckBoxReadMeas, &QCheckBox::toggled, this,
           [this] { CheckBoxReadMeasClick(); });
  OnSignal(widgets_.ButtonGetMeas, &QPushButton::clicked, this, [this] { ButtonGetMeasClick(); });
  // The box shows whether polling is on; polling switched by the connection
  // (a lost line, its return) ticks or clears it without switching again.
  connect(&poller_, &Poller::OnChanged, this, [this](bool on) {
    const QSignalBlocker quiet(widgets_.CheckBoxReadMeas);
    widgets_.CheckBoxReadMeas->setChecked(on);
  });
  connect(&results, &DeviceResults::MeasurementReceived, this,
          [this](const MeasurementRead& read) { ShowMeasurement(read); });
  connect(&connection, &Connection::PortOpened, this,
          [this](const OpenedPort& port) { ClearForAnotherPort(port); });
}

void MeasurementPanel::CheckBoxReadMeasClick() {
  poller_.SetOn(widgets_.CheckBoxReadMeas->isChecked());
}

void MeasurementPanel::ButtonGetMeasClick() {
  poller_.PollOnce();
}

// A failed exchange leaves the channel's table showing its last good values,
// greyed until the channel answers again, its tooltip telling why and when
// they were read.
void MeasurementPanel::ShowMeasurement(const MeasurementRead& read) {
  ValueListEditor& grid = *widgets_.grids[static_cast<std::size_t>(read.channel - 1)];
  if (read.Ok()) {
    SetRowValues(grid, read.texts);
    grid.MarkValuesFresh(QDateTime::currentDateTime());
  } else {
    grid.MarkValuesStale(QString::fromStdString(read.failure));
  }
  ShowExchangeStatus(*widgets_.LabelModbusStat, read.status);
}

// Another port is another device: the last readings of the one before,
// greyed once its polls failed, would pass for this one's. The lost port
// taken back is the same device, whatever name it goes by now.
void MeasurementPanel::ClearForAnotherPort(const OpenedPort& port) {
  if (port.reopened || port.name == port.previous) {
    return;
  }
  for (ValueListEditor* grid : widgets_.grids) {
    grid->ClearValues();
  }
}

}  // namespace zorit::ui
