#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace zorit::cli {
namespace {}  // namespace

void PrepareStandardStreams() {}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

// Opened without waiting, so a FIFO opens with no writer yet; each read waits
// for data in short slices, so an interruption is seen within one.
InputRead ReadInputFile(const std::string& file, std::size_t limit) {
  InputRead read;
  const bool standardInput = file == "-";
  const int fd =
      standardInput ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    read.error = errno;
    return read;
  }
  char buffer[65536];
  for (;;) {
    if (Interrupted()) {
      read.interrupted = true;
      break;
    }
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, 50);
    if (ready < 0 && errno != EINTR) {
      read.error = errno;
      break;
    }
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      read.error = errno;
      break;
    }
    if (got == 0) break;
    if (read.text.size() + static_cast<std::size_t>(got) > limit) {
      read.tooLarge = true;
      break;
    }
    read.text.append(buffer, static_cast<std::size_t>(got));
  }
  if (!standardInput) close(fd);
  return read;
}

}  // namespace zorit::cli
