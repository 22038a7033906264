#include "app/main_window/parameter_panel.h"

#include <QPushButton>
#include <tuple>

#include "app/core/device_results.h"
#include "app/main_window/button_jobs.h"
#include "app/main_window/exchange_status.h"
#include "app/main_window/grid_texts.h"
#include "app/support/decimal_separator.h"
#include "app/support/guarded_handler.h"
#include "app/widgets/value_list_editor.h"

namespace zorit::ui {
namespace {

// As many rows as the device's block has parameters.
constexpr std::size_t kParamRows =
    std::tuple_size_v<decltype(ParamTexts(ConstRegisterImage{}, '.'))>;

}  // namespace

ParameterPanel::ParameterPanel(const Widgets& widgets, DeviceResults& results, ButtonJobs& jobs,
                               QObject* parent)
    : QObject(parent), widgets_(widgets), jobs_(jobs) {
  OnSignal(widgets_.ButtonRead, &QPushButton::clicked, this, [this] { ButtonReadClick(); });
  OnSignal(widgets_.ButtonWrite, &QPushButton::clicked, this, [this] { ButtonWriteClick(); });
  OnSignal(widgets_.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  OnSignal(widgets_.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(&results, &DeviceResults::ParamsReceived, this,
          [this](const ParamsRead& read) { ShowParams(read); });
  connect(&results, &DeviceResults::ParamsWritten, this,
          [this](int, int status) { ShowExchangeStatus(*widgets_.LabelModbusStat, status); });
}

void ParameterPanel::ButtonReadClick() {
  ReadParams(widgets_.ButtonRead, 1);
}

void ParameterPanel::Button3Click() {
  ReadParams(widgets_.Button3, 2);
}

void ParameterPanel::ButtonWriteClick() {
  WriteParams(widgets_.ButtonWrite, 1);
}

void ParameterPanel::Button2Click() {
  WriteParams(widgets_.Button2, 2);
}

ValueListEditor& ParameterPanel::Grid(int channel) const {
  return *widgets_.grids[static_cast<std::size_t>(channel - 1)];
}

void ParameterPanel::ReadParams(QObject* button, int channel) {
  jobs_.Submit(button, DeviceJob::ReadParams(channel));
}

// A failed read leaves the table as it was, edits included, and what the
// last good read brought.
void ParameterPanel::ShowParams(const ParamsRead& read) {
  if (read.image) {
    read_[static_cast<std::size_t>(read.channel - 1)] = LastRead{*read.image, read.texts};
    SetRowValues(Grid(read.channel), read.texts);
  }
  ShowExchangeStatus(*widgets_.LabelModbusStat, read.status);
}

// Before any read every row converts from its text, the first that does
// not ending the write.
ParamImage ParameterPanel::ParamImageToWrite(int channel) const {
  const auto texts = RowValues<kParamRows>(Grid(channel));
  const char separator = UserDecimalSeparator();
  const auto& read = read_[static_cast<std::size_t>(channel - 1)];
  if (!read) return ParamImageFromTexts(texts, separator);
  std::array<std::optional<std::string>, kParamRows> changed;
  for (std::size_t row = 0; row < kParamRows; ++row) {
    if (texts[row] != read->texts[row]) changed[row] = texts[row];
  }
  return EditedParamImage(read->image, changed, separator);
}

// A text that does not convert throws out of here before anything is queued;
// the handler's guard shows its message and the label keeps its text. The
// table is never read back: it keeps the texts as the technician typed them.
void ParameterPanel::WriteParams(QObject* button, int channel) {
  jobs_.Submit(button, DeviceJob::WriteParams(channel, ParamImageToWrite(channel)));
}

}  // namespace zorit::ui
