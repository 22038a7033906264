#pragma once
// What an exchange was, in the technician's words: "измерения, канал 2",
// "запись параметров, канал 1", "калибровка нуля, канал 1". The exchange log
// and the command line's trace both name exchanges this way.

#include <cstdint>
#include <string>

namespace zorit {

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

// "измерения", "калибровка по значению 2", ...
std::string ExchangeKindWords(ExchangeKind kind);

// The words and the channel: "чтение параметров, канал 2".
std::string DescribeExchange(const ExchangeWhat& what);

}  // namespace zorit
