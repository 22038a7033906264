#pragma once
// The little the command line needs from the operating system beyond the
// port layer, one implementation per platform (platform_posix.cpp,
// platform_win32.cpp).

#include <cstddef>
#include <string>

namespace zorit::cli {

// Standard output binary (CSV keeps its CRLF as written) and, on a console,
// UTF-8 with escape sequences understood.
void PrepareStandardStreams();

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// A file read whole, up to a limit.
struct InputRead {
  std::string text;
  int error = 0;          // the system's error number when the file could not be read
  bool tooLarge = false;  // more than the limit was there: text holds no more than it
  bool interrupted = false;
};

// Reads file ("-": standard input) whole, waiting for its data no longer than
// until an interruption (a FIFO no one writes to waits for ever), and stops
// after limit bytes.
InputRead ReadInputFile(const std::string& file, std::size_t limit);


}  // namespace zorit::cli
