#pragma once
// The little the command line needs from the operating system beyond the
// port layer, one implementation per platform (platform_posix.cpp,
// platform_win32.cpp).

#include <string>

namespace zorit::cli {

// Standard output binary (CSV keeps its CRLF as written) and, on a console,
// UTF-8 with escape sequences understood.
void PrepareStandardStreams();

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Why the port at path could not be opened, as a technician can act on it:
// missing, busy, or refused for permission (with the hint that fixes it).
std::string WhyPortDidNotOpen(const std::string& path);

}  // namespace zorit::cli
