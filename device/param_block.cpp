/*
 * Converts a channel's parameter registers between the raw image, the ParamBlock struct and the
 * table texts. tables::kParamRows describes the rows for all three forms, and kBindings links the
 * rows to struct members. For writing, an image is built from a struct, from a full set of texts,
 * or from a few texts laid over an image read earlier.
 */
#include "device/param_block.h"

#include <algorithm>
#include <cmath>

#include "device/block_codec.h"
#include "device/block_tables.h"
#include "device/conversion_errors.h"

namespace zorit {
namespace {

using Binding = codec::MemberBinding<ParamBlock>;

constexpr std::array<Binding, 15> kBindings = {{
    {"ChannelType", &ParamBlock::ChannelType},
    {"MeasPeriod", &ParamBlock::MeasPeriod},
    {"UpperThreshold2", &ParamBlock::UpperThreshold2},
    {"UpperThreshold1", &ParamBlock::UpperThreshold1},
    {"LowerThreshold1", &ParamBlock::LowerThreshold1},
    {"LowerThreshold2", &ParamBlock::LowerThreshold2},
    {"ThermoCompType", &ParamBlock::ThermoCompType},
    {"HeatingTime", &ParamBlock::HeatingTime},
    {"CalConc", &ParamBlock::CalConc},
    {"CalConc2", &ParamBlock::CalConc2},
    {"Name", &ParamBlock::Name},
    {"Rounding", &ParamBlock::Rounding},
    {"AdcCalZero", &ParamBlock::AdcCalZero},
    {"AdcCalValue", &ParamBlock::AdcCalValue},
    {"AdcCalValue2", &ParamBlock::AdcCalValue2},
}};
// Ties the bindings to the row table at compile time, so a change to the rows needs the matching
// change in kBindings.
static_assert(codec::BindingsFollowRows(tables::kParamRows, kBindings));

// A parameter reaches the device only as a value a technician could have
// typed, and no text converts to an infinity.
void PutFiniteSingle(RegisterImage image, unsigned r, float value) {
  if (std::isinf(value)) throw FloatOverflowError();
  PutSingleField(image, r, value);
}

}  // namespace

ParamBlock DecodeParamBlock(ConstRegisterImage image) {
  return codec::Decode(image, tables::kParamRows, kBindings);
}

ParamImage EncodeParamBlock(const ParamBlock& block) {
  // PutFiniteSingle is handed over as the store for floats, so an infinite member throws rather
  // than being encoded.
  return codec::Encode<ParamImage>(block, tables::kParamRows, kBindings, PutFiniteSingle);
}

std::array<std::string, 15> ParamTexts(ConstRegisterImage image, char decimalSeparator) {
  return codec::RowTexts(image, tables::kParamRows, decimalSeparator);
}

ParamImage ParamImageFromTexts(std::span<const std::string, 15> texts, char decimalSeparator,
                               std::size_t* failedRow) {
  ParamImage image{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Set before the conversion because a throw leaves the loop at once: if texts[4] fails, the
    // caller finds 5. Zero after the loop means that no row failed.
    if (failedRow != nullptr) *failedRow = i + 1;
    StoreFieldText(image, tables::kParamRows[i], texts[i], decimalSeparator);
  }
  if (failedRow != nullptr) *failedRow = 0;
  return image;
}

ParamImage EditedParamImage(const ParamImage& read,
                            std::span<const std::optional<std::string>, 15> newTexts,
                            char decimalSeparator, std::size_t* failedRow) {
  // Edits go into a copy, so read stays unchanged even when a text fails to convert.
  ParamImage image = read;
  // A command register read as 0x0100 and written back would start that
  // calibration again.
  constexpr std::size_t kCommandBytes =
      2 * (kCalValue2CommandRegister - kCalZeroCommandRegister + 1);
  // A register takes two bytes, so registers 16 to 18 are the 2 * (18 - 16 + 1) = 6 bytes from
  // offset 32.
  std::fill_n(image.begin() + 2 * kCalZeroCommandRegister, kCommandBytes, std::uint8_t{0});
  for (std::size_t i = 0; i < newTexts.size(); ++i) {
    if (failedRow != nullptr) *failedRow = i + 1;
    // Only a row without a value is skipped; an empty string counts as a new text and is
    // converted.
    if (newTexts[i]) StoreFieldText(image, tables::kParamRows[i], *newTexts[i], decimalSeparator);
  }
  if (failedRow != nullptr) *failedRow = 0;
  return image;
}

}  // namespace zorit
