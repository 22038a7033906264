#pragma once
// The window end to end against the simulated device on a pseudo-terminal of
// this process, whose requests and faults the tests can look at and set.

#include <QString>
#include <memory>

#include "sim/pty_slave.h"
#include "tests/app/window_driver.h"

namespace zorit::test {

class WindowFixture : public WindowDriver {
 protected:
  void SetUp() override {
    slave_ = std::make_unique<sim::PtySlave>();
    WindowDriver::SetUp();
  }
  // The window goes first: a connected window disconnects as it closes.
  void TearDown() override {
    WindowDriver::TearDown();
    slave_.reset();
  }

  sim::PtySlave& Slave() { return *slave_; }
  // Types the simulated device's port and clicks "Подключить".
  void ConnectToSlave() { ConnectTo(QString::fromStdString(slave_->PortPath())); }

  std::unique_ptr<sim::PtySlave> slave_;
};

}  // namespace zorit::test
