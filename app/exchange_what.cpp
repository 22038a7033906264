#include "app/exchange_what.h"

#include "device/register_map.h"

namespace zorit::ui {

int ChannelNumber(std::uint16_t channelBase) {
  return channelBase >= ChannelBase[1] ? 2 : 1;
}

ExchangeWhat MeasurementExchange(std::uint16_t channelBase) {
  return {ExchangeKind::Measurement, ChannelNumber(channelBase)};
}

ExchangeWhat ParamReadExchange(std::uint16_t channelBase) {
  return {ExchangeKind::ParamRead, ChannelNumber(channelBase)};
}

ExchangeWhat ParamWriteExchange(std::uint16_t channelBase) {
  return {ExchangeKind::ParamWrite, ChannelNumber(channelBase)};
}

ExchangeWhat CalibrationExchange(std::uint8_t commandRegister) {
  const int channel = ChannelNumber(commandRegister);
  const std::uint16_t blockRegister = commandRegister - ChannelBase[channel - 1];
  switch (blockRegister) {
    case kCalValueCommandRegister:
      return {ExchangeKind::CalValue, channel};
    case kCalValue2CommandRegister:
      return {ExchangeKind::CalValue2, channel};
    default:
      return {ExchangeKind::CalZero, channel};
  }
}

QString DescribeExchange(const ExchangeWhat& what) {
  QString words;
  switch (what.kind) {
    case ExchangeKind::Measurement:
      words = QStringLiteral("измерения");
      break;
    case ExchangeKind::ParamRead:
      words = QStringLiteral("чтение параметров");
      break;
    case ExchangeKind::ParamWrite:
      words = QStringLiteral("запись параметров");
      break;
    case ExchangeKind::CalZero:
      words = QStringLiteral("калибровка нуля");
      break;
    case ExchangeKind::CalValue:
      words = QStringLiteral("калибровка по значению");
      break;
    case ExchangeKind::CalValue2:
      words = QStringLiteral("калибровка по значению 2");
      break;
  }
  return words + QStringLiteral(", канал %1").arg(what.channel);
}

}  // namespace zorit::ui
