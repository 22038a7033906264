// DTR and RTS are held off while the port is open. A pseudo-terminal has no
// modem lines and refuses the request, so this program stands in front of
// the C library's ioctl and records what the opening thread asks of the
// terminal before passing each request on.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <vector>

#include "link/serial_port.h"
#include "tests/link/pty_pair.h"

namespace {

struct ModemLineRequest {
  int fd;
  unsigned long request;
  int lines;
};

// Only the thread that asked for it records; every other thread's requests
// pass straight through.
thread_local bool recording = false;
thread_local std::vector<ModemLineRequest> recorded;

using IoctlFunction = int (*)(int, unsigned long, void*);

IoctlFunction LibraryIoctl() {
  static const auto function = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
  return function;
}

bool ChangesModemLines(unsigned long request) {
  return request == TIOCMBIC || request == TIOCMBIS || request == TIOCMSET;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (recording && ChangesModemLines(request) && argument != nullptr) {
    recorded.push_back({fd, request, *static_cast<const int*>(argument)});
  }
  return LibraryIoctl()(fd, request, argument);
}

namespace zorit {
namespace {

TEST(OpenPort, ClearsDtrAndRtsAndRaisesNeither) {
  ASSERT_NE(LibraryIoctl(), nullptr);
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  recorded.clear();
  recording = true;
  const int status = OpenPort(port, line.PortPath());
  recording = false;
  ASSERT_EQ(status, kPortOpen);

  bool cleared = false;
  for (const ModemLineRequest& r : recorded) {
    EXPECT_EQ(r.fd, port);
    if (r.request == TIOCMBIC && (r.lines & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS)) {
      cleared = true;
    } else if (r.request == TIOCMBIS) {
      EXPECT_EQ(r.lines & (TIOCM_DTR | TIOCM_RTS), 0) << "a line raised again";
    } else if (r.request == TIOCMSET) {
      const bool bothOff = (r.lines & (TIOCM_DTR | TIOCM_RTS)) == 0;
      EXPECT_TRUE(bothOff) << "a line set on";
      cleared = cleared || bothOff;
    }
  }
  EXPECT_TRUE(cleared) << "DTR and RTS were never cleared";
  ClosePort(port);
}

}  // namespace
}  // namespace zorit
