/*
 * Turns an exchange's kind and channel into the Russian phrase that also opens a failed job's
 * message.
 */
#include "session/exchange_what.h"

namespace zorit {

std::string ExchangeKindWords(ExchangeKind kind) {
  switch (kind) {
    case ExchangeKind::Measurement:
      return "измерения";
    case ExchangeKind::ParamRead:
      return "чтение параметров";
    case ExchangeKind::ParamWrite:
      return "запись параметров";
    case ExchangeKind::CalZero:
      return "калибровка нуля";
    case ExchangeKind::CalValue:
      return "калибровка по значению";
    case ExchangeKind::CalValue2:
      return "калибровка по значению 2";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about a kind left out.
  return {};
}

std::string DescribeExchange(const ExchangeWhat& what) {
  return ExchangeKindWords(what.kind) + ", канал " + std::to_string(what.channel);
}

}  // namespace zorit
