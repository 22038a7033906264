#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace zorit::cli {
namespace {

// Descriptor fd, when closed, opened on /dev/null. Called for 0, 1 and 2 in
// turn, so the lowest free descriptor, which open takes, is fd itself.
bool FillIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  if (opened == fd) return true;
  const bool moved = dup2(opened, fd) == fd;
  close(opened);
  return moved;
}

}  // namespace

bool PrepareStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!FillIfClosed(fd)) return false;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

// A pipe with no reader reports an error condition to poll, so the answer
// does not rest on errno alone.
bool StandardOutputReaderGone(int error) {
  if (error == EPIPE) return true;
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  pollfd output{STDOUT_FILENO, 0, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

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

// One byte at a time, so nothing after the line is taken from a pipe that
// a later prompt reads.
InputLine WaitForInputLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Interrupted()) return InputLine::kNothingYet;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready <= 0) continue;
    char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0) return InputLine::kEnded;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return InputLine::kEnded;
    }
    if (byte == '\n') return InputLine::kLine;
  }
}

}  // namespace zorit::cli
