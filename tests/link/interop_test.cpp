// The four transactions against an independent Modbus RTU slave (libmodbus)
// serving the device's register map.
//
// libmodbus opens a terminal by path, and so does OpenPort, so the two sit on
// the terminal ends of two pseudo-terminals whose controlling ends are joined
// by a copying thread, like two serial ports joined by a null-modem cable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace zorit {
namespace {

using testing::Bytes;

constexpr int kInputRegisters = 46;    // both channels' measurement blocks
constexpr int kHoldingRegisters = 58;  // both channels' parameter blocks

std::uint16_t InitialHolding(int r) {
  return static_cast<std::uint16_t>(0x8000 + 0x0203 * r);
}

class ModbusSlave {
 public:
  ModbusSlave() {
    // Held open so the joined end never reads as hung up while the panel's
    // port is closed.
    panelEndKeeper_ = open(toPanel_.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (panelEndKeeper_ < 0) throw std::runtime_error("cannot hold the panel's terminal end");
    if (pipe2(stopBridge_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");

    map_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, kHoldingRegisters, 0, kInputRegisters);
    context_ = modbus_new_rtu(toSlave_.PortPath().c_str(), 115200, 'N', 8, 1);
    if (map_ == nullptr || context_ == nullptr || modbus_set_slave(context_, 1) != 0 ||
        modbus_connect(context_) != 0) {
      throw std::runtime_error("cannot start the libmodbus slave");
    }
    for (int r = 0; r < kInputRegisters; ++r) {
      map_->tab_input_registers[r] = static_cast<std::uint16_t>(0x1000 + 0x0101 * r);
    }
    for (int r = 0; r < kHoldingRegisters; ++r) map_->tab_registers[r] = InitialHolding(r);
    server_ = std::thread([this] { Serve(); });
    bridge_ = std::thread([this] { Bridge(); });
  }

  ~ModbusSlave() {
    const char stop = 1;
    [[maybe_unused]] auto sent = write(stopBridge_[1], &stop, 1);
    bridge_.join();
    // The slave's terminal hangs up, which ends its receive loop.
    toSlave_.HangUp();
    server_.join();
    modbus_close(context_);
    modbus_free(context_);
    modbus_mapping_free(map_);
    close(stopBridge_[0]);
    close(stopBridge_[1]);
    close(panelEndKeeper_);
  }

  const std::string& PortPath() const { return toPanel_.PortPath(); }

  std::uint16_t InputRegister(int r) {
    std::lock_guard lock(mutex_);
    return map_->tab_input_registers[r];
  }
  std::uint16_t HoldingRegister(int r) {
    std::lock_guard lock(mutex_);
    return map_->tab_registers[r];
  }

 private:
  void Serve() {
    std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> query{};
    while (true) {
      const int length = modbus_receive(context_, query.data());
      if (length < 0) return;
      if (length == 0) continue;
      std::lock_guard lock(mutex_);
      modbus_reply(context_, query.data(), length, map_);
    }
  }

  void Bridge() {
    std::array<pollfd, 3> watch{{{toPanel_.DeviceEnd(), POLLIN, 0},
                                 {toSlave_.DeviceEnd(), POLLIN, 0},
                                 {stopBridge_[0], POLLIN, 0}}};
    while (true) {
      if (poll(watch.data(), watch.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watch[2].revents != 0) return;
      Carry(toPanel_, toSlave_, watch[0].revents);
      Carry(toSlave_, toPanel_, watch[1].revents);
    }
  }

  static void Carry(const testing::PtyPair& from, const testing::PtyPair& to, short events) {
    if ((events & POLLIN) == 0) return;
    std::array<std::uint8_t, 512> chunk{};
    const ssize_t got = read(from.DeviceEnd(), chunk.data(), chunk.size());
    if (got > 0) to.Send(std::span(chunk).first(static_cast<std::size_t>(got)));
  }

  testing::PtyPair toSlave_;
  testing::PtyPair toPanel_;
  int panelEndKeeper_ = -1;
  int stopBridge_[2] = {-1, -1};
  modbus_mapping_t* map_ = nullptr;
  modbus_t* context_ = nullptr;
  std::mutex mutex_;
  std::thread server_;
  std::thread bridge_;
};

std::uint16_t RegisterAt(const ReplyBuffer& reply, int index) {
  const std::size_t at = 3 + 2 * static_cast<std::size_t>(index);
  return static_cast<std::uint16_t>((reply[at] << 8) | reply[at + 1]);
}

// Run for channel 1 and channel 2, whose registers lie 32 higher.
class AgainstLibmodbus : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override { ASSERT_EQ(OpenPort(port_, slave_.PortPath()), kPortOpen); }
  void TearDown() override { ClosePort(port_); }

  std::uint16_t Base() const { return GetParam(); }

  ModbusSlave slave_;
  PortDescriptor port_ = kNoPort;
  ReplyBuffer reply_{};
};

// Both block reads of both channels: the reply's head and every register as
// the independent slave holds it.
struct BlockReadCase {
  const char* name;
  int (*read)(PortDescriptor, ReplyBuffer&, std::uint16_t, ExchangeRecord*, QuietWait*);
  std::uint8_t function;
  int registers;
  std::uint16_t (ModbusSlave::*held)(int);
  std::uint16_t base;
};

void PrintTo(const BlockReadCase& c, std::ostream* out) {
  *out << c.name;
}

const BlockReadCase kBlockReads[] = {
    {"MeasurementBase0", ReadMeasBlock, 0x04, 14, &ModbusSlave::InputRegister, 0},
    {"MeasurementBase32", ReadMeasBlock, 0x04, 14, &ModbusSlave::InputRegister, 32},
    {"ParameterBase0", ReadParamBlock, 0x03, 26, &ModbusSlave::HoldingRegister, 0},
    {"ParameterBase32", ReadParamBlock, 0x03, 26, &ModbusSlave::HoldingRegister, 32},
};

class BlockReadAgainstLibmodbus : public ::testing::TestWithParam<BlockReadCase> {
 protected:
  void SetUp() override { ASSERT_EQ(OpenPort(port_, slave_.PortPath()), kPortOpen); }
  void TearDown() override { ClosePort(port_); }

  ModbusSlave slave_;
  PortDescriptor port_ = kNoPort;
  ReplyBuffer reply_{};
};

TEST_P(BlockReadAgainstLibmodbus, CarriesEveryRegister) {
  const BlockReadCase& c = GetParam();
  ASSERT_EQ(c.read(port_, reply_, c.base, nullptr, nullptr), kReplyOk);
  EXPECT_EQ(reply_[0], 0x01);
  EXPECT_EQ(reply_[1], c.function);
  EXPECT_EQ(reply_[2], 2 * c.registers);
  for (int r = 0; r < c.registers; ++r) {
    EXPECT_EQ(RegisterAt(reply_, r), (slave_.*c.held)(c.base + r)) << "register " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, BlockReadAgainstLibmodbus, ::testing::ValuesIn(kBlockReads),
                         [](const auto& info) { return std::string(info.param.name); });

// The image travels high byte first, so register r of the block holds image
// bytes 2r and 2r+1; the write is then read back through the panel's own read.
TEST_P(AgainstLibmodbus, ParameterBlockWriteThenRead) {
  std::array<std::uint8_t, 52> image{};
  std::iota(image.begin(), image.end(), static_cast<std::uint8_t>(0x40 + Base()));
  ASSERT_EQ(WriteParamBlock(port_, image, Base()), kReplyOk);
  for (int r = 0; r < 26; ++r) {
    const auto expected = static_cast<std::uint16_t>((image[2 * r] << 8) | image[2 * r + 1]);
    EXPECT_EQ(slave_.HoldingRegister(Base() + r), expected) << "register " << r;
  }
  for (const int outside : {Base() - 1, Base() + 26}) {
    if (outside < 0 || outside >= kHoldingRegisters) continue;
    EXPECT_EQ(slave_.HoldingRegister(outside), InitialHolding(outside))
        << "the write reached register " << outside;
  }

  ASSERT_EQ(ReadParamBlock(port_, reply_, Base()), kReplyOk);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reply_.begin() + 3));
}

TEST_P(AgainstLibmodbus, CalibrationCommandWrites) {
  const std::array<std::uint8_t, 2> command{0x01, 0x00};
  for (const int offset : {16, 17, 18}) {
    const int address = Base() + offset;
    const std::uint16_t before = slave_.HoldingRegister(address + 1);
    ASSERT_EQ(WriteCommandRegister(port_, command, static_cast<std::uint8_t>(address)), kReplyOk);
    EXPECT_EQ(slave_.HoldingRegister(address), 0x0100) << "register " << address;
    EXPECT_EQ(slave_.HoldingRegister(address + 1), before) << "neighbour of " << address;
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, AgainstLibmodbus, ::testing::Values(0, 32),
                         [](const auto& info) { return "Base" + std::to_string(info.param); });

}  // namespace
}  // namespace zorit
