/*
 * Labels a measurement exchange with the channel its register base belongs to.
 */
#include "app/exchange_what.h"

#include "device/register_map.h"

namespace zorit::ui {

int ChannelNumber(std::uint16_t channelBase) {
  // Any base below channel 2's counts as channel 1.
  return channelBase >= ChannelBase[1] ? 2 : 1;
}

ExchangeWhat MeasurementExchange(std::uint16_t channelBase) {
  return {ExchangeKind::Measurement, ChannelNumber(channelBase)};
}

}  // namespace zorit::ui
