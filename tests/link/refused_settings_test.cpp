// A terminal that refuses a setting. A pseudo-terminal takes everything the
// port asks for, so this program stands in front of the C library's
// tcsetattr and, when a case asks it to, turns the call that sets the named
// thing (the line settings, or the read time-outs VMIN and VTIME) into a
// refusal: an outright failure, or a success that changes nothing, as a
// driver does when it accepts part of a request. The call is recognised by
// what it changes, whatever order the port applies its settings in.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/serial_port.h"
#include "tests/link/pty_pair.h"

namespace {

enum class Refusal { kNone, kFail, kIgnore };
enum class Setting { kLine, kReadTimeouts };

struct RefusalPlan {
  Setting setting = Setting::kLine;
  Refusal refusal = Refusal::kNone;
};

// Read and changed only by the test's own thread while a port is opened.
RefusalPlan plan;

using TcsetattrFunction = int (*)(int, int, const termios*);

TcsetattrFunction LibraryTcsetattr() {
  static const auto function = reinterpret_cast<TcsetattrFunction>(dlsym(RTLD_NEXT, "tcsetattr"));
  return function;
}

bool ChangesReadTimeouts(const termios& from, const termios& to) {
  return from.c_cc[VMIN] != to.c_cc[VMIN] || from.c_cc[VTIME] != to.c_cc[VTIME];
}

bool ChangesLineSettings(const termios& from, const termios& to) {
  return from.c_iflag != to.c_iflag || from.c_oflag != to.c_oflag || from.c_lflag != to.c_lflag ||
         from.c_cflag != to.c_cflag || cfgetispeed(&from) != cfgetispeed(&to) ||
         cfgetospeed(&from) != cfgetospeed(&to);
}

bool SetsPlannedSetting(int fd, const termios& wanted) {
  termios current{};
  if (tcgetattr(fd, &current) != 0) return false;
  return plan.setting == Setting::kLine ? ChangesLineSettings(current, wanted)
                                        : ChangesReadTimeouts(current, wanted);
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const termios* settings) {
  if (plan.refusal != Refusal::kNone && SetsPlannedSetting(fd, *settings)) {
    const Refusal refusal = plan.refusal;
    plan.refusal = Refusal::kNone;
    if (refusal == Refusal::kFail) {
      errno = EINVAL;
      return -1;
    }
    return 0;
  }
  return LibraryTcsetattr()(fd, when, settings);
}

namespace zorit {
namespace {

struct RefusalCase {
  const char* name;
  RefusalPlan plan;
  int status;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

const RefusalCase kRefusals[] = {
    {"LineSettingsFail", {Setting::kLine, Refusal::kFail}, kPortSettingsRefused},
    {"LineSettingsIgnored", {Setting::kLine, Refusal::kIgnore}, kPortSettingsRefused},
    {"TimeoutsFail", {Setting::kReadTimeouts, Refusal::kFail}, kPortTimeoutsRefused},
    {"TimeoutsIgnored", {Setting::kReadTimeouts, Refusal::kIgnore}, kPortTimeoutsRefused},
};

// A terminal left cooked, waiting for one byte with a 0.5 s timer, so both
// the line settings and the read time-outs have something to change.
void LeaveTerminalCookedAndWaiting(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(fd, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  ASSERT_EQ(LibraryTcsetattr()(fd, TCSANOW, &cooked), 0);
  close(fd);
}

class RefusedSetting : public ::testing::TestWithParam<RefusalCase> {};

// The port is given back before the status is reported, so a later open of
// the same port succeeds.
TEST_P(RefusedSetting, ReportsItsStatusAndLeavesThePortFree) {
  ASSERT_NE(LibraryTcsetattr(), nullptr);
  testing::PtyPair line;
  ASSERT_NO_FATAL_FAILURE(LeaveTerminalCookedAndWaiting(line.PortPath()));
  PortDescriptor slot = kNoPort;
  plan = GetParam().plan;
  EXPECT_EQ(OpenPort(slot, line.PortPath()), GetParam().status);
  EXPECT_EQ(plan.refusal, Refusal::kNone) << "the refusal never came into play";
  EXPECT_EQ(slot, kNoPort);

  plan = {};
  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpen);
  ClosePort(slot);
}

INSTANTIATE_TEST_SUITE_P(Settings, RefusedSetting, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit
