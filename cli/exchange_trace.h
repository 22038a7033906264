#pragma once
// --trace: each exchange on one line of standard error, as the exchange log
// shows it: local time to the millisecond, what it was, the request and the
// reply in hexadecimal, how long it took, the outcome and why it failed.

#include <ostream>
#include <string>

#include "link/exchange_record.h"

namespace zorit::cli {

// "10:04:05.123  измерения, канал 1  01 04 00 00 00 0E 71 CE  →  01 04 1C … F4 59  302 мс
// OK" with tabs between the parts; "—" stands for an empty reply.
std::string TraceLine(const ExchangeRecord& record, const std::string& what);

}  // namespace zorit::cli
