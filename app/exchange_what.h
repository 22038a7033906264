#pragma once
// What an exchange was, as the exchange log names it; the names themselves
// are the session's, shared with the command line's trace.

#include <cstdint>

#include "session/exchange_what.h"

namespace zorit::ui {

using zorit::ExchangeKind;
using zorit::ExchangeWhat;

// 1 for channel 1's register offset, 2 for channel 2's.
int ChannelNumber(std::uint16_t channelBase);

ExchangeWhat MeasurementExchange(std::uint16_t channelBase);

}  // namespace zorit::ui
