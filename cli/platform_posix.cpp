#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
