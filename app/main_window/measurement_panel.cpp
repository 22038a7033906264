// The measurement page: one poll reads both channels' live blocks into their
// tables, on a press of the button, once when polling is switched on, and on
// every tick of the poll timer while it stays on. The poll runs on the device
// thread; each channel's table changes when its own exchange has come back.

#include <QCheckBox>
#include <QDateTime>

#include "app/main_window/Unit1.h"
#include "app/main_window/exchange_status.h"
#include "app/main_window/extra_windows.h"
#include "app/main_window/grid_texts.h"
#include "app/support/decimal_separator.h"
#include "app/widgets/value_list_editor.h"
#include "device/meas_block.h"
#include "link/exchange_record.h"

void TForm1::CheckBoxReadMeasClick(QObject* Sender) {
  if (CheckBoxReadMeas->isChecked()) {
    ButtonGetMeasClick(Sender);
    TimerGetMeas.start();
  } else {
    TimerGetMeas.stop();
  }
}

// Channel 1, then channel 2; the label ends with channel 2's outcome. A poll
// asked for while one is still running is skipped, never queued behind it:
// the one running shows the same.
void TForm1::ButtonGetMeasClick(QObject*) {
  if (pollRunning_) {
    return;
  }
  for (int channel = 1; channel <= 2; ++channel) {
    pollLastJob_ = device_.Submit(zorit::ui::DeviceJob::ReadMeas(channel));
  }
  pollRunning_ = true;
}

void TForm1::TimerGetMeasTimer(QObject* Sender) {
  ButtonGetMeasClick(Sender);
}

zorit::ui::ValueListEditor* TForm1::MeasGrid(int channel) const {
  return channel == 1 ? ValueListEditorMeas : ValueListEditorMeas2;
}

// A failed exchange leaves the channel's table showing its last good values,
// greyed until the channel answers again, its tooltip telling why and when
// they were read.
void TForm1::ShowMeasurement(const zorit::ui::DeviceJobResult& result) {
  const int channel = result.job.channel;
  zorit::ui::ValueListEditor& grid = *MeasGrid(channel);
  const zorit::ExchangeRecord& record = result.outcome.exchanges.front().record;
  if (result.meas) {
    zorit::ui::SetRowValues(grid,
                            zorit::MeasTexts(*result.meas, zorit::ui::UserDecimalSeparator()));
    grid.MarkValuesFresh(QDateTime::currentDateTime());
  } else {
    grid.MarkValuesStale(QString::fromStdString(zorit::DescribeOutcome(record)));
  }
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, result.outcome.status);
  extras_->MeasurementShown(channel, record);
}
