// A terminal that refuses a setting. A pseudo-terminal takes everything the
// port asks for, so this program stands in front of the C library's
// tcsetattr and, when a case asks it to, turns one call into a refusal: an
// outright failure, or a success that changes nothing, as a driver does when
// it accepts part of a request.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>

#include "link/serial_port.h"
#include "tests/link/pty_pair.h"

namespace {

enum class Refusal { kNone, kFail, kIgnore };

struct RefusalPlan {
  int callsToPass = 0;
  Refusal refusal = Refusal::kNone;
};

// Read and changed only by the test's own thread while a port is opened.
RefusalPlan plan;

using TcsetattrFunction = int (*)(int, int, const termios*);

TcsetattrFunction LibraryTcsetattr() {
  static const auto function = reinterpret_cast<TcsetattrFunction>(dlsym(RTLD_NEXT, "tcsetattr"));
  return function;
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const termios* settings) {
  if (plan.refusal != Refusal::kNone && plan.callsToPass-- == 0) {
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

// The line settings are the first setting applied, the read time-outs the
// second.
const RefusalCase kRefusals[] = {
    {"LineSettingsFail", {0, Refusal::kFail}, kPortSettingsRefused},
    {"LineSettingsIgnored", {0, Refusal::kIgnore}, kPortSettingsRefused},
    {"TimeoutsFail", {1, Refusal::kFail}, kPortTimeoutsRefused},
    {"TimeoutsIgnored", {1, Refusal::kIgnore}, kPortTimeoutsRefused},
};

class RefusedSetting : public ::testing::TestWithParam<RefusalCase> {};

// The port is given back before the status is reported, so a later open of
// the same port succeeds.
TEST_P(RefusedSetting, ReportsItsStatusAndLeavesThePortFree) {
  ASSERT_NE(LibraryTcsetattr(), nullptr);
  testing::PtyPair line;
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
