// The Win32 port layer and the transactions over it, against the simulated
// device on a COM port (under Wine, a pseudo-terminal that the test runner
// maps to COM20 and above, so every port here needs the "\\.\" prefix).

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "link/modbus_rtu.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "tests/link/sim_ports.h"

namespace zorit {
namespace {

using testing::NullDevicePort;
using testing::SimulatedDevicePort;

constexpr std::uint16_t kChannel2Base = 32;
constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kReadInputRegisters = 0x04;
constexpr std::uint8_t kZeroCalibrationRegister = 16;

// The runner maps no port below COM20, and Wine has none of its own there.
constexpr const char* kMissingPort = "COM19";

// Opens the simulated device with this fault placement; fails the test when
// the runner started no such device.
class OpenDevice {
 public:
  OpenDevice(std::string_view fault, int channel) {
    const std::optional<std::string> name = SimulatedDevicePort(fault, channel);
    if (!name) {
      ADD_FAILURE() << "no simulated device \"" << fault << ":" << channel
                    << "\" in ZORIT_SIM_PORTS; run through cmake/wine-run";
      return;
    }
    name_ = *name;
    status_ = OpenPort(port_, PortPathFromName(name_));
  }
  ~OpenDevice() { ClosePort(port_); }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  PortDescriptor Port() const { return port_; }
  int Status() const { return status_; }
  const std::string& Name() const { return name_; }

 private:
  PortDescriptor port_ = kNoPort;
  int status_ = -1;
  std::string name_;
};

TEST(ComPortOpen, MissingPortFailsAndLeavesNoHandle) {
  PortDescriptor slot = kNoPort + 1;
  EXPECT_EQ(OpenPort(slot, PortPathFromName(kMissingPort)), kPortOpenFailed);
  EXPECT_EQ(slot, kNoPort);
}

TEST(ComPortOpen, PortNumberedTenAndAboveOpens) {
  const OpenDevice device("none", 0);
  ASSERT_GE(std::stoi(device.Name().substr(3)), 10) << device.Name();
  EXPECT_EQ(device.Status(), kPortOpen);
  EXPECT_NE(device.Port(), kNoPort);
}

TEST(ComPortOpen, PortHeldByAnotherHandleFailsUntilReleased) {
  OpenDevice holder("none", 0);
  ASSERT_EQ(holder.Status(), kPortOpen);
  PortDescriptor second = kNoPort;
  EXPECT_EQ(OpenPort(second, PortPathFromName(holder.Name())), kPortOpenFailed);
  EXPECT_EQ(second, kNoPort);
  // Another spelling of the same port is the same port.
  std::string lower = holder.Name();
  lower[0] = 'c';
  EXPECT_EQ(OpenPort(second, PortPathFromName(lower)), kPortOpenFailed);

  PortDescriptor first = holder.Port();
  ClosePort(first);
  EXPECT_EQ(first, kNoPort);
  EXPECT_EQ(OpenPort(second, PortPathFromName(holder.Name())), kPortOpen);
  ClosePort(second);
}

// Leaves the line as another program might have: 9600 baud, 7 data bits,
// even parity, two stop bits, both kinds of flow control.
void LeaveLineSetOtherwise(const std::string& name) {
  const HANDLE port = CreateFileA(PortPathFromName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  EXPECT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  CloseHandle(port);
}

// What the port layer set is what the line has: read back through the same
// Win32 calls another program would use.
TEST(ComPortOpen, LineSettingsAndTimeoutsReadBackAsSet) {
  const std::optional<std::string> name = SimulatedDevicePort("none", 0);
  ASSERT_TRUE(name);
  ASSERT_NO_FATAL_FAILURE(LeaveLineSetOtherwise(*name));
  const OpenDevice device("none", 0);
  ASSERT_EQ(device.Status(), kPortOpen);
  const auto port = reinterpret_cast<HANDLE>(device.Port());

  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  ASSERT_TRUE(GetCommState(port, &dcb)) << GetLastError();
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_FALSE(dcb.fOutxCtsFlow);
  EXPECT_FALSE(dcb.fOutxDsrFlow);
  EXPECT_FALSE(dcb.fOutX);
  EXPECT_FALSE(dcb.fInX);
  EXPECT_NE(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_NE(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));

  COMMTIMEOUTS timeouts{};
  ASSERT_TRUE(GetCommTimeouts(port, &timeouts)) << GetLastError();
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 2u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 2u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 2u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 2u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 2u);
}

// A port that opens but is no serial line refuses the line settings, and is
// given back before the status is reported: a second open fails the same way
// instead of finding it busy.
TEST(ComPortOpen, PortThatIsNoSerialLineRefusesTheSettingsAndStaysFree) {
  const std::optional<std::string> name = NullDevicePort();
  ASSERT_TRUE(name) << "no dev-null port in ZORIT_SIM_PORTS; run through cmake/wine-run";
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    PortDescriptor slot = kNoPort;
    EXPECT_EQ(OpenPort(slot, PortPathFromName(*name)), kPortSettingsRefused);
    EXPECT_EQ(slot, kNoPort);
  }
}

struct ReadCase {
  const char* name;
  std::uint8_t function;
  std::uint16_t start;
  std::uint16_t registers;
};

// Test names carry the case; gtest's byte dump of the case says nothing more.
void PrintTo(const ReadCase& read, std::ostream* out) {
  *out << read.name;
}

class ComPortRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ComPortRead, GivesTheWholeReplyOfTheBlockAsked) {
  const ReadCase& read = GetParam();
  const OpenDevice device("none", 0);
  ASSERT_EQ(device.Status(), kPortOpen);
  ReplyBuffer reply{};
  const int status = read.function == kReadInputRegisters
                         ? ReadMeasBlock(device.Port(), reply, read.start)
                         : ReadParamBlock(device.Port(), reply, read.start);
  ASSERT_EQ(status, kReplyOk);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], read.function);
  EXPECT_EQ(reply[2], 2 * read.registers);
  const auto length = static_cast<std::uint8_t>(3 + 2 * read.registers + 2);
  EXPECT_EQ(ModbusCrc16(reply.data(), length), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, ComPortRead,
    ::testing::Values(ReadCase{"measurements_channel_1", kReadInputRegisters, 0, 14},
                      ReadCase{"measurements_channel_2", kReadInputRegisters, kChannel2Base, 14},
                      ReadCase{"parameters_channel_1", kReadHoldingRegisters, 0, 26},
                      ReadCase{"parameters_channel_2", kReadHoldingRegisters, kChannel2Base, 26}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

std::array<std::uint8_t, 52> ParamImageOf(const ReplyBuffer& reply) {
  std::array<std::uint8_t, 52> image{};
  std::copy_n(reply.begin() + 3, image.size(), image.begin());
  return image;
}

TEST(ComPortWrite, ParameterBlockReadsBackAsWritten) {
  const OpenDevice device("none", 0);
  ASSERT_EQ(device.Status(), kPortOpen);
  ReplyBuffer reply{};
  ASSERT_EQ(ReadParamBlock(device.Port(), reply, kChannel2Base), kReplyOk);
  std::array<std::uint8_t, 52> written = ParamImageOf(reply);
  // Register 0 and the two bytes 0x11 and 0x13, which must pass unchanged.
  written[0] = 0x11;
  written[1] = 0x13;
  ASSERT_EQ(WriteParamBlock(device.Port(), written, kChannel2Base), kReplyOk);

  ASSERT_EQ(ReadParamBlock(device.Port(), reply, kChannel2Base), kReplyOk);
  EXPECT_EQ(ParamImageOf(reply), written);
}

TEST(ComPortWrite, CalibrationCommandIsAnswered) {
  const OpenDevice device("none", 0);
  ASSERT_EQ(device.Status(), kPortOpen);
  const std::array<std::uint8_t, 2> command{0x00, 0x01};
  EXPECT_EQ(WriteCommandRegister(device.Port(), command, kZeroCalibrationRegister), kReplyOk);
}

// A fault placement of the simulated device and what each exchange of a short
// session gives against it, in order.
enum class Exchange { MeasChannel1, MeasChannel2, ParamChannel2, ZeroCalibrationChannel1 };

struct FaultCase {
  const char* name;
  const char* fault;
  int channel;
  std::vector<std::pair<Exchange, int>> session;
};

int RunExchange(PortDescriptor port, Exchange exchange) {
  ReplyBuffer reply{};
  const std::array<std::uint8_t, 2> command{0x00, 0x01};
  switch (exchange) {
    case Exchange::MeasChannel1:
      return ReadMeasBlock(port, reply, 0);
    case Exchange::MeasChannel2:
      return ReadMeasBlock(port, reply, kChannel2Base);
    case Exchange::ParamChannel2:
      return ReadParamBlock(port, reply, kChannel2Base);
    case Exchange::ZeroCalibrationChannel1:
      return WriteCommandRegister(port, command, kZeroCalibrationRegister);
  }
  return -1;
}

void PrintTo(const FaultCase& placement, std::ostream* out) {
  *out << placement.name;
}

class ComPortFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ComPortFault, EachExchangeGivesItsStatus) {
  const FaultCase& placement = GetParam();
  const OpenDevice device(placement.fault, placement.channel);
  ASSERT_EQ(device.Status(), kPortOpen);
  for (std::size_t i = 0; i < placement.session.size(); ++i) {
    const auto [exchange, expected] = placement.session[i];
    EXPECT_EQ(RunExchange(device.Port(), exchange), expected) << "exchange " << i;
  }
}

using enum Exchange;

INSTANTIATE_TEST_SUITE_P(
    Placements, ComPortFault,
    ::testing::Values(
        FaultCase{"silent_device",
                  "silent",
                  0,
                  {{MeasChannel1, kReplyShort},
                   {ParamChannel2, kReplyShort},
                   {ZeroCalibrationChannel1, kReplyShort}}},
        FaultCase{
            "silent_channel_1",
            "silent",
            1,
            {{MeasChannel1, kReplyShort}, {MeasChannel2, kReplyOk}, {MeasChannel1, kReplyShort}}},
        FaultCase{"bad_crc_device",
                  "bad-crc",
                  0,
                  {{MeasChannel1, kReplyBadCrc},
                   {ParamChannel2, kReplyBadCrc},
                   {ZeroCalibrationChannel1, kReplyBadCrc}}},
        FaultCase{
            "bad_crc_channel_2",
            "bad-crc",
            2,
            {{MeasChannel1, kReplyOk}, {MeasChannel2, kReplyBadCrc}, {MeasChannel1, kReplyOk}}},
        FaultCase{"short_device", "short", 0, {{MeasChannel1, kReplyShort}}},
        FaultCase{
            "short_channel_2", "short", 2, {{MeasChannel1, kReplyOk}, {MeasChannel2, kReplyShort}}},
        FaultCase{"late_device", "late", 0, {{MeasChannel1, kReplyShort}}},
        FaultCase{
            "late_channel_2", "late", 2, {{MeasChannel1, kReplyOk}, {MeasChannel2, kReplyShort}}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// How long a measurement read lasts on the wall clock, which is what the
// reply wait counts on Windows: it ends as soon as the complete reply or an
// exception reply is in, and a silent device holds it for the whole 300 ms
// and the quiet wait after it. The bounds leave the scheduler and Wine's
// port emulation plenty of room and still tell an early end from a full
// wait.
struct WaitCase {
  const char* name;
  const char* fault;
  int status;
  ExchangeOutcome outcome;
  std::chrono::milliseconds atLeast;
  std::chrono::milliseconds below;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

// The simulated device sends the second piece of a slow reply this long
// after the first.
constexpr std::chrono::milliseconds kSlowReplyGap{150};

class ComPortReplyWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ComPortReplyWait, EndsWhenTheReplyIsInAndHoldsItsLengthOtherwise) {
  const WaitCase& c = GetParam();
  const OpenDevice device(c.fault, 0);
  ASSERT_EQ(device.Status(), kPortOpen);
  ReplyBuffer reply{};
  ExchangeRecord record;
  EXPECT_EQ(ReadMeasBlock(device.Port(), reply, 0, &record), c.status);
  EXPECT_EQ(record.outcome, c.outcome);
  EXPECT_GE(record.duration, c.atLeast);
  EXPECT_LT(record.duration, c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ComPortReplyWait,
    ::testing::Values(WaitCase{"prompt_reply", "none", kReplyOk, ExchangeOutcome::Good,
                               std::chrono::milliseconds{0}, kReplyWait},
                      WaitCase{"reply_in_two_pieces", "slow", kReplyOk, ExchangeOutcome::Good,
                               kSlowReplyGap, kReplyWait},
                      WaitCase{"exception_reply", "exception", kReplyShort,
                               ExchangeOutcome::Exception, kReplyWait, 2 * kReplyWait},
                      WaitCase{"silent_device", "silent", kReplyShort, ExchangeOutcome::NoReply,
                               2 * kReplyWait, 3 * kReplyWait}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit
