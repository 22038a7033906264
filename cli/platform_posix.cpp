#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace zorit::cli {
namespace {

std::string PermissionDenied(const std::string& path) {
  return "permission denied: " + path +
         " (serial ports belong to the dialout group: sudo usermod -aG dialout $USER, then log in "
         "again)";
}

std::string Busy(const std::string& path) {
  return "the port is busy: another program holds " + path;
}

}  // namespace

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

// Asks again what the port layer was told: whether the path exists, may be
// opened for reading and writing, and is a terminal. A terminal that passes
// all three is held by another program.
std::string WhyPortDidNotOpen(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == EACCES) {
      return "permission denied on the way to " + path;
    }
    return "no such port: " + path;
  }
  if (access(path.c_str(), R_OK | W_OK) != 0) {
    return PermissionDenied(path);
  }
  if (!S_ISCHR(info.st_mode)) return path + " is not a serial port";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EBUSY) return Busy(path);
    if (errno == EACCES || errno == EPERM) {
      return PermissionDenied(path);
    }
    return "could not open " + path;
  }
  const bool terminal = isatty(fd) == 1;
  close(fd);
  if (!terminal) return path + " is not a serial port";
  return Busy(path);
}

}  // namespace zorit::cli
