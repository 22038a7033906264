#pragma once
// What an exchange was, in the technician's words: "измерения, канал 2",
// "запись параметров, канал 1", "калибровка нуля, канал 1". The handler that
// makes the exchange knows; the exchange log shows it.

#include <QString>
#include <cstdint>

namespace zorit::ui {

enum class ExchangeKind {
  Measurement,
  ParamRead,
  ParamWrite,
  CalZero,
  CalValue,
  CalValue2,
};

struct ExchangeWhat {
  ExchangeKind kind = ExchangeKind::Measurement;
  int channel = 1;  // 1 or 2
};

// 1 for channel 1's register offset, 2 for channel 2's.
int ChannelNumber(std::uint16_t channelBase);

ExchangeWhat MeasurementExchange(std::uint16_t channelBase);
ExchangeWhat ParamReadExchange(std::uint16_t channelBase);
ExchangeWhat ParamWriteExchange(std::uint16_t channelBase);
// The calibration a command register starts, and whose channel it is.
ExchangeWhat CalibrationExchange(std::uint8_t commandRegister);

QString DescribeExchange(const ExchangeWhat& what);

}  // namespace zorit::ui
