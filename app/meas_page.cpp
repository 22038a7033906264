// The measurement page: one poll reads both channels' live blocks into their
// tables, on a press of the button, once when polling is switched on, and on
// every tick of the poll timer while it stays on.

#include <QCheckBox>
#include <QDateTime>

#include "app/Unit1.h"
#include "app/decimal_separator.h"
#include "app/exchange_status.h"
#include "app/grid_texts.h"
#include "app/panel_extras.h"
#include "app/ui/value_list_editor.h"
#include "device/meas_block.h"
#include "device/register_map.h"
#include "link/exchange_record.h"

void TForm1::CheckBoxReadMeasClick(QObject* Sender) {
  if (CheckBoxReadMeas->isChecked()) {
    ButtonGetMeasClick(Sender);
    TimerGetMeas.start();
  } else {
    TimerGetMeas.stop();
  }
}

// Both channels share one reply buffer. The link clears the line around
// every exchange, so nothing of channel 1's reply, late or refused, reaches
// channel 2's exchange; the label ends with channel 2's outcome.
void TForm1::ButtonGetMeasClick(QObject*) {
  zorit::ReplyBuffer reply{};
  PollChannel({ValueListEditorMeas, zorit::ChannelBase[0]}, reply);
  PollChannel({ValueListEditorMeas2, zorit::ChannelBase[1]}, reply);
}

void TForm1::TimerGetMeasTimer(QObject* Sender) {
  ButtonGetMeasClick(Sender);
}

// A failed exchange leaves the channel's table showing its last good values,
// greyed until the channel answers again, its tooltip telling why and when
// they were read.
void TForm1::PollChannel(const ChannelTable& channel, zorit::ReplyBuffer& reply) {
  zorit::ExchangeRecord record;
  const int status = zorit::ReadMeasBlock(zorit::PortHandle, reply, channel.base, &record);
  extras_->Journal(zorit::ui::MeasurementExchange(channel.base), record);
  if (status == zorit::kReplyOk) {
    const auto block = zorit::ui::ReplyData(reply, zorit::kMeasImageBytes);
    zorit::ui::SetRowValues(*channel.grid,
                            zorit::MeasTexts(block, zorit::ui::UserDecimalSeparator()));
    channel.grid->MarkValuesFresh(QDateTime::currentDateTime());
  } else {
    channel.grid->MarkValuesStale(QString::fromStdString(zorit::DescribeOutcome(record)));
  }
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, status);
  extras_->MeasurementShown(channel.base, record);
}
