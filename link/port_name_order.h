#pragma once
// The order in which port names are offered: a driver prefix and a number,
// compared by prefix and then by the number's value, so ttyS2 comes before
// ttyS10 and COM2 before COM10.

#include <string>
#include <vector>

namespace zorit {

// Sorts names in place by that order; equal keys keep no particular order.
void SortPortNamesNaturally(std::vector<std::string>& names);

}  // namespace zorit
