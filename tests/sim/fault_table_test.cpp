// Every fault of the simulated device, placed on channel 1, channel 2, both
// or the writes alone, against what the panel does in a row: two polls of
// both channels, a parameter block write to channel 1 and a calibration
// command to channel 2. Each exchange must give the status its own reply
// deserves, whatever the exchange before it met; a good read must carry its
// own channel's block.
//
// The late reply and the rest of a slow one are held by the slave and let go
// at a fixed point of the link's waits (SleepCues): the rest of a slow reply
// at 150 ms of the 300 ms wait, a late reply at 450 ms, inside the quiet wait
// after the link gave up. A loaded machine moves neither.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "sim/pty_slave.h"
#include "tests/link/pty_pair.h"
#include "tests/link/sleep_cues.h"

namespace zorit::sim {
namespace {

using namespace std::chrono_literals;

enum class Where { Channel1, Channel2, Both, Writes };

struct FaultKind {
  const char* name;
  Fault fault;
  int status;  // of every exchange it touches
};

const FaultKind kKinds[] = {
    {"Late", Fault::LateReply, kReplyShort},
    {"Slow", Fault::SlowReply, kReplyOk},
    {"Exception", Fault::ExceptionReply, kReplyShort},
    {"Short", Fault::ShortReply, kReplyShort},
    {"Garbage", Fault::GarbageAhead, kReplyBadCrc},
    {"BadCrc", Fault::BadCrc, kReplyBadCrc},
    {"Silent", Fault::Silent, kReplyShort},
    {"ForeignAddress", Fault::ForeignAddress, kReplyBadCrc},
    {"OtherFunction", Fault::OtherFunction, kReplyBadCrc},
};

struct Placement {
  const char* name;
  Where where;
};

void PrintTo(const FaultKind& kind, std::ostream* out) {
  *out << kind.name;
}

void PrintTo(const Placement& placement, std::ostream* out) {
  *out << placement.name;
}

const Placement kPlacements[] = {
    {"Channel1", Where::Channel1},
    {"Channel2", Where::Channel2},
    {"BothChannels", Where::Both},
    {"WritesOnly", Where::Writes},
};

using Row = std::tuple<FaultKind, Placement>;

std::string RowName(const Row& row) {
  return std::string(std::get<0>(row).name) + "On" + std::get<1>(row).name;
}

// One exchange of the sequence: which channel, whether it writes, and how
// it runs.
struct Exchange {
  const char* what;
  int channel;  // 0 or 1
  bool writes;
  std::function<int(PortDescriptor, ReplyBuffer&)> run;
};

const std::array<std::uint8_t, 2> kCommand = {0x01, 0x00};

class FaultTable : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    slave_.SetHeldReplyRelease(HeldReplyRelease::OnRequest);
    for (int channel = 0; channel < 2; ++channel) {
      auto lock = slave_.ModelLock();
      MeasBlock block = slave_.Model().Measurements(channel);
      block.AdcCounts = static_cast<std::uint16_t>(1000 + 1111 * channel);
      block.Temperature = 21.5F + 3.0F * static_cast<float>(channel);
      slave_.Model().SetMeasurements(channel, block);
    }
    ASSERT_EQ(OpenPort(port_, slave_.PortPath()), kPortOpen);
    const auto& [kind, placement] = GetParam();
    switch (placement.where) {
      case Where::Channel1:
        slave_.SetFault(kind.fault, 1);
        break;
      case Where::Channel2:
        slave_.SetFault(kind.fault, 2);
        break;
      case Where::Both:
        slave_.SetFault(kind.fault);
        break;
      case Where::Writes:
        slave_.SetWriteFault(kind.fault);
        break;
    }
  }
  void TearDown() override { ClosePort(port_); }

  bool Faulted(const Exchange& exchange) const {
    switch (std::get<1>(GetParam()).where) {
      case Where::Channel1:
        return exchange.channel == 0;
      case Where::Channel2:
        return exchange.channel == 1;
      case Where::Both:
        return true;
      case Where::Writes:
        return exchange.writes;
    }
    return false;
  }

  // The slave's held bytes for this exchange go out at the cue's point,
  // and the cue returns once the port counts them.
  void ReleaseHeldReply() {
    ASSERT_TRUE(slave_.AwaitHeldReply(testing::kHangLimit)) << "the slave held nothing back";
    const std::size_t before = WaitingByteCount(port_).value_or(0);
    const std::size_t sent = slave_.ReleaseHeldReplies();
    ASSERT_TRUE(testing::AwaitWaiting(port_, before + sent));
  }

  int Run(const Exchange& exchange) {
    const Fault fault = std::get<0>(GetParam()).fault;
    testing::SleepCues cues;
    if (Faulted(exchange) && fault == Fault::SlowReply) {
      cues.At(kSlowReplyRestDelay, [this] { ReleaseHeldReply(); });
    }
    if (Faulted(exchange) && fault == Fault::LateReply) {
      cues.At(kLateReplyDelay, [this] { ReleaseHeldReply(); });
    }
    const int status = exchange.run(port_, reply_);
    if (Faulted(exchange) && (fault == Fault::SlowReply || fault == Fault::LateReply)) {
      EXPECT_EQ(cues.Ran(), 1) << exchange.what << ": the held reply was never let go";
    }
    return status;
  }

  std::vector<std::uint8_t> ModelMeasImage(int channel) {
    auto lock = slave_.ModelLock();
    const MeasImage image = EncodeMeasBlock(slave_.Model().Measurements(channel));
    return {image.begin(), image.end()};
  }

  PtySlave slave_;
  PortDescriptor port_ = kNoPort;
  ReplyBuffer reply_{};
};

TEST_P(FaultTable, EveryExchangeGetsTheStatusOfItsOwnReply) {
  const FaultKind& kind = std::get<0>(GetParam());
  ParamImage written{};
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint8_t>(i + 1);
  // The channel's block with its command registers 16 to 18 at 0, as any
  // block read from the device has them.
  std::fill(written.begin() + 32, written.begin() + 38, 0);

  const auto measRead = [](std::uint16_t base) {
    return [base](PortDescriptor port, ReplyBuffer& reply) {
      return ReadMeasBlock(port, reply, base);
    };
  };
  const Exchange sequence[] = {
      {"poll 1, channel 1", 0, false, measRead(0)},
      {"poll 1, channel 2", 1, false, measRead(32)},
      {"poll 2, channel 1", 0, false, measRead(0)},
      {"poll 2, channel 2", 1, false, measRead(32)},
      {"block write, channel 1", 0, true,
       [&](PortDescriptor port, ReplyBuffer&) { return WriteParamBlock(port, written, 0); }},
      {"calibration command, channel 2", 1, true,
       [](PortDescriptor port, ReplyBuffer&) { return WriteCommandRegister(port, kCommand, 48); }},
  };

  for (const Exchange& exchange : sequence) {
    const int expected = Faulted(exchange) ? kind.status : kReplyOk;
    reply_.fill(0xEE);
    EXPECT_EQ(Run(exchange), expected) << exchange.what;
    if (expected == kReplyOk && !exchange.writes) {
      const std::vector<std::uint8_t> block(reply_.begin() + 3,
                                            reply_.begin() + 3 + kMeasImageBytes);
      EXPECT_EQ(block, ModelMeasImage(exchange.channel))
          << exchange.what << ": the reply carries another channel's block";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kPlacements)),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
}  // namespace zorit::sim
