// The parameter pages: each channel's whole parameter block read into its
// table, and the table's fifteen texts written back as one block.

#include <cstddef>
#include <tuple>

#include "app/Unit1.h"
#include "app/decimal_separator.h"
#include "app/exchange_status.h"
#include "app/grid_texts.h"
#include "app/panel_extras.h"
#include "device/param_block.h"
#include "device/register_map.h"

namespace {

// As many rows as the device's block has parameters.
constexpr std::size_t kParamRows =
    std::tuple_size_v<decltype(zorit::ParamTexts(zorit::ConstRegisterImage{}, '.'))>;

}  // namespace

zorit::ui::ValueListEditor* TForm1::ParamGrid(std::size_t channel) const {
  return channel == 0 ? ValueListEditorParam : ValueListEditorParam2;
}

void TForm1::ButtonReadClick(QObject*) {
  ReadParams({ValueListEditorParam, zorit::ChannelBase[0]});
}

void TForm1::Button3Click(QObject*) {
  ReadParams({ValueListEditorParam2, zorit::ChannelBase[1]});
}

void TForm1::ButtonWriteClick(QObject*) {
  WriteParams({ValueListEditorParam, zorit::ChannelBase[0]});
}

void TForm1::Button2Click(QObject*) {
  WriteParams({ValueListEditorParam2, zorit::ChannelBase[1]});
}

// A failed read leaves the table as it was, edits included.
void TForm1::ReadParams(const ChannelTable& channel) {
  zorit::ReplyBuffer reply{};
  zorit::ExchangeRecord record;
  const int status = zorit::ReadParamBlock(zorit::PortHandle, reply, channel.base, &record);
  extras_->Journal(zorit::ui::ParamReadExchange(channel.base), record);
  if (status == zorit::kReplyOk) {
    const auto block = zorit::ui::ReplyData(reply, zorit::kParamImageBytes);
    zorit::ui::SetRowValues(*channel.grid,
                            zorit::ParamTexts(block, zorit::ui::UserDecimalSeparator()));
  }
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, status);
}

// A text that does not convert throws out of here before anything is sent;
// the handler's guard shows its message and the label keeps its text. The
// table is never read back: it keeps the texts as the technician typed them.
void TForm1::WriteParams(const ChannelTable& channel) {
  const auto texts = zorit::ui::RowValues<kParamRows>(*channel.grid);
  const zorit::ParamImage image =
      zorit::ParamImageFromTexts(texts, zorit::ui::UserDecimalSeparator());
  zorit::ExchangeRecord record;
  const int status = zorit::WriteParamBlock(zorit::PortHandle, image, channel.base, &record);
  extras_->Journal(zorit::ui::ParamWriteExchange(channel.base), record);
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, status);
}
