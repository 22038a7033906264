#include "device/meas_block.h"

#include "device/block_codec.h"
#include "device/block_tables.h"

namespace zorit {
namespace {

using Binding = codec::MemberBinding<MeasBlock>;

constexpr std::array<Binding, 10> kBindings = {{
    {"Concentration", &MeasBlock::Concentration},
    {"AdcMillivolts", &MeasBlock::AdcMillivolts},
    {"AdcCounts", &MeasBlock::AdcCounts},
    {"Temperature", &MeasBlock::Temperature},
    {"BatteryMillivolts", &MeasBlock::BatteryMillivolts},
    {"SupplyCurrent", &MeasBlock::SupplyCurrent},
    {"BatteryDischargeTime", &MeasBlock::BatteryDischargeTime},
    {"BatteryChargeTime", &MeasBlock::BatteryChargeTime},
    {"BatteryCapacity", &MeasBlock::BatteryCapacity},
    {"OffStateCurrent", &MeasBlock::OffStateCurrent},
}};
static_assert(codec::BindingsFollowRows(tables::kMeasRows, kBindings));

}  // namespace

MeasBlock DecodeMeasBlock(ConstRegisterImage image) {
  return codec::Decode(image, tables::kMeasRows, kBindings);
}

// Measurements are only ever read from the device; encoding serves a
// simulated device, which must be able to send any bit pattern at all.
MeasImage EncodeMeasBlock(const MeasBlock& block) {
  return codec::Encode<MeasImage>(block, tables::kMeasRows, kBindings, PutSingleField);
}

std::array<std::string, 10> MeasTexts(ConstRegisterImage image, char decimalSeparator) {
  return codec::RowTexts(image, tables::kMeasRows, decimalSeparator);
}

}  // namespace zorit
