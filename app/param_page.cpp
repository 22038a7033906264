// The parameter pages: each channel's whole parameter block read into its
// table, and the table's fifteen texts written back as one block. Both run
// on the device thread; the button stays disabled until its result shows.

#include <cstddef>
#include <tuple>

#include "app/Unit1.h"
#include "app/decimal_separator.h"
#include "app/exchange_status.h"
#include "app/grid_texts.h"
#include "device/param_block.h"

namespace {

// As many rows as the device's block has parameters.
constexpr std::size_t kParamRows =
    std::tuple_size_v<decltype(zorit::ParamTexts(zorit::ConstRegisterImage{}, '.'))>;

}  // namespace

zorit::ui::ValueListEditor* TForm1::ParamGrid(int channel) const {
  return channel == 1 ? ValueListEditorParam : ValueListEditorParam2;
}

void TForm1::ButtonReadClick(QObject* Sender) {
  ReadParams(Sender, 1);
}

void TForm1::Button3Click(QObject* Sender) {
  ReadParams(Sender, 2);
}

void TForm1::ButtonWriteClick(QObject* Sender) {
  WriteParams(Sender, 1);
}

void TForm1::Button2Click(QObject* Sender) {
  WriteParams(Sender, 2);
}

void TForm1::ReadParams(QObject* button, int channel) {
  SubmitFromButton(button, zorit::ui::DeviceJob::ReadParams(channel));
}

// A failed read leaves the table as it was, edits included.
void TForm1::ShowParams(const zorit::ui::DeviceJobResult& result) {
  if (result.params) {
    zorit::ui::SetRowValues(*ParamGrid(result.job.channel),
                            zorit::ParamTexts(*result.params, zorit::ui::UserDecimalSeparator()));
  }
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, result.outcome.status);
}

// A text that does not convert throws out of here before anything is queued;
// the handler's guard shows its message and the label keeps its text. The
// table is never read back: it keeps the texts as the technician typed them.
void TForm1::WriteParams(QObject* button, int channel) {
  const auto texts = zorit::ui::RowValues<kParamRows>(*ParamGrid(channel));
  SubmitFromButton(
      button, zorit::ui::DeviceJob::WriteParams(
                  channel, zorit::ParamImageFromTexts(texts, zorit::ui::UserDecimalSeparator())));
}

void TForm1::ShowParamWrite(const zorit::ui::DeviceJobResult& result) {
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, result.outcome.status);
}
