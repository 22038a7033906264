#include "cli/checked_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/exit_status.h"
#include "cli/platform.h"

namespace zorit::cli {

std::string CannotWrite(const std::string& name, int error) {
  return "cannot write " + name + (error != 0 ? ": " + std::string(std::strerror(error)) : "");
}

// errno is read at once: the failed write or flush that set the stream's
// state is the last thing that touched it.
void ThrowIfNotWritten(std::ostream& out, const std::string& name) {
  if (out) return;
  const int error = errno;
  if (out.rdbuf() == std::cout.rdbuf() && StandardOutputReaderGone(error)) throw ReaderGone();
  throw CommandFailure(kOutputFailed, CannotWrite(name, error));
}

void FlushChecked(std::ostream& out, const std::string& name) {
  ThrowIfNotWritten(out, name);
  errno = 0;  // so the reason given is this flush's
  out.flush();
  ThrowIfNotWritten(out, name);
}

}  // namespace zorit::cli
