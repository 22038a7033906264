#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>

#include "app/support/termination_signals.h"

namespace zorit::ui {
namespace {

constexpr std::array kTerminationSignals = {SIGTERM, SIGHUP};

// A signal handler may do almost nothing safely; writing one byte to a socket
// that the event loop watches is the usual way to hand the signal over.
int signalWriteEnd = -1;
int signalReadEnd = -1;
std::array<struct sigaction, kTerminationSignals.size()> previousActions{};

extern "C" void HandOverSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalWriteEnd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

CloseOnTerminationSignals::CloseOnTerminationSignals(QWidget& window) : window_(window) {
  std::array<int, 2> ends{-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends.data()) != 0) {
    return;  // the panel runs on; the signals keep their default action
  }
  signalWriteEnd = ends[0];
  signalReadEnd = ends[1];
  notifier_ = new QSocketNotifier(signalReadEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseOnTerminationSignals::TakeUpSignal);
  struct sigaction action {};
  action.sa_handler = HandOverSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], &action, &previousActions[i]);
  }
}

CloseOnTerminationSignals::~CloseOnTerminationSignals() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], &previousActions[i], nullptr);
  }
  delete notifier_;
  close(signalWriteEnd);
  close(signalReadEnd);
  signalWriteEnd = signalReadEnd = -1;
}

void CloseOnTerminationSignals::TakeUpSignal() {
  std::array<char, 16> bytes{};
  while (read(signalReadEnd, bytes.data(), bytes.size()) > 0) {
  }
  window_.close();
}

}  // namespace zorit::ui
