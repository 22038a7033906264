#pragma once
// What zorit writes to standard output or a recording is checked, write by
// write and at the last flush: a full disk or a dead terminal ends the
// command with exit status 1 and the reason, never with status 0 and lost
// lines. A pipe whose reader has gone (zorit poll | head) is no failure: the
// reader has had what it wanted, and the command ends quietly.

#include <exception>
#include <ostream>
#include <string>

namespace zorit::cli {

// Thrown where standard output's reader closed the pipe; nothing more is
// written, and no message says so.
class ReaderGone : public std::exception {
 public:
  const char* what() const noexcept override { return "the reader of standard output has gone"; }
};

// "cannot write NAME", with the system's reason when it gave one.
std::string CannotWrite(const std::string& name, int error);

// Throws when out has failed since it was last checked: ReaderGone when out
// is standard output and its pipe has no reader, else CommandFailure with
// exit status 1 and the reason. name says what out is in the message.
void ThrowIfNotWritten(std::ostream& out, const std::string& name);

// out flushed, then checked as above.
void FlushChecked(std::ostream& out, const std::string& name);

inline constexpr const char* kStandardOutputName = "standard output";

}  // namespace zorit::cli
