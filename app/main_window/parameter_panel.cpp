// The parameter pages: each channel's whole parameter block read into its
// table, and the table written back as one block: the rows typed over as
// their texts convert, the others as they were read. Both run
// on the device thread; the button stays disabled until its result shows.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include "app/main_window/Unit1.h"
#include "app/main_window/exchange_status.h"
#include "app/main_window/grid_texts.h"
#include "app/support/decimal_separator.h"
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

// A failed read leaves the table as it was, edits included, and what the
// last good read brought.
void TForm1::ShowParams(const zorit::ui::DeviceJobResult& result) {
  if (result.params) {
    const int channel = result.job.channel;
    ParamsRead& read = paramsRead_[static_cast<std::size_t>(channel - 1)].emplace();
    read.image = *result.params;
    read.texts = zorit::ParamTexts(read.image, zorit::ui::UserDecimalSeparator());
    zorit::ui::SetRowValues(*ParamGrid(channel), read.texts);
  }
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, result.outcome.status);
}

// Before any read every row converts from its text, the first that does
// not ending the write.
zorit::ParamImage TForm1::ParamImageToWrite(int channel) const {
  const auto texts = zorit::ui::RowValues<kParamRows>(*ParamGrid(channel));
  const char separator = zorit::ui::UserDecimalSeparator();
  const auto& read = paramsRead_[static_cast<std::size_t>(channel - 1)];
  if (!read) return zorit::ParamImageFromTexts(texts, separator);
  std::array<std::optional<std::string>, kParamRows> changed;
  for (std::size_t row = 0; row < kParamRows; ++row) {
    if (texts[row] != read->texts[row]) changed[row] = texts[row];
  }
  return zorit::EditedParamImage(read->image, changed, separator);
}

// A text that does not convert throws out of here before anything is queued;
// the handler's guard shows its message and the label keeps its text. The
// table is never read back: it keeps the texts as the technician typed them.
void TForm1::WriteParams(QObject* button, int channel) {
  SubmitFromButton(button, zorit::ui::DeviceJob::WriteParams(channel, ParamImageToWrite(channel)));
}

void TForm1::ShowParamWrite(const zorit::ui::DeviceJobResult& result) {
  zorit::ui::ShowExchangeStatus(*LabelModbusStat, result.outcome.status);
}
