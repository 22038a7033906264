#pragma once
// The little the command line needs from the operating system beyond the
// port layer, one implementation per platform (platform_posix.cpp,
// platform_win32.cpp).

#include <chrono>
#include <cstddef>
#include <string>

namespace zorit::cli {

// Standard output binary (CSV keeps its CRLF as written) and, on a console,
// UTF-8 with escape sequences understood. On POSIX first of all, before any
// port or file is opened: a standard descriptor left closed by the caller
// (zorit read >&-) is opened on /dev/null, so that the port never becomes
// descriptor 1 and gets the table written onto the device's line; and a
// write to a pipe whose reader has gone fails with EPIPE instead of killing
// the program with SIGPIPE. On Windows the port is a handle, never a C
// descriptor, and a pipe raises no signal: nothing of this is needed there.
// False when a closed descriptor could not be filled: nothing may be
// opened then.
bool PrepareStandardStreams();

// Whether standard output is a pipe whose reader has gone, after a write to
// it failed with error.
bool StandardOutputReaderGone(int error);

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

// What a wait for a line of standard input came to: a line (its text is
// of no interest: an Enter from the technician, or a rig's line in a
// pipe), nothing yet, or the input's end.
enum class InputLine { kLine, kNothingYet, kEnded };
// Waits up to timeout for a whole line of standard input, terminal or pipe,
// reading no byte past it; an interruption ends the wait early.
InputLine WaitForInputLine(std::chrono::milliseconds timeout);
}  // namespace zorit::cli
