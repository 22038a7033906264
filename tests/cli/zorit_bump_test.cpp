// zorit bump run as a process against the simulated device with test gas
// at its sensor: a good sensor passes with the response time of its time
// constant, a tired one fails, expired gas sends nothing, and nothing is
// ever written to the device.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "records/record_store.h"
#include "sim/pty_slave.h"
#include "tests/cli/request_summaries.h"
#include "tests/sim/child_process.h"

namespace zorit {
namespace {

using namespace std::chrono_literals;
using cli::testing::Summaries;
using sim::testing::ChildResult;
using sim::testing::RunChild;

constexpr auto kRunLimit = 60s;

class ZoritBump : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("zorit-bump-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    records_ = (dir_ / "calibrations.sqlite").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Test gas at channel's sensor, on from now, as a rig switches it.
  void GasOn(int channel, double concentration, double sensitivity, std::chrono::milliseconds tau) {
    auto lock = slave_.ModelLock();
    slave_.Model().SupplyGas({.channel = channel - 1,
                              .concentration = concentration,
                              .sensitivity = sensitivity,
                              .timeConstant = tau});
    slave_.Model().Gas()->Switch(true, slave_.SinceStart());
  }

  ChildResult Bump(std::vector<std::string> args) {
    std::vector<std::string> argv = {ZORIT_PROGRAM,         "-p", slave_.PortPath(),
                                     "--decimal-separator", ".",  "bump"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, kRunLimit);
  }

  // No register written: neither 06 nor 10 among the requests.
  void ExpectNothingWritten() {
    const std::string requests = " " + Summaries(slave_);
    EXPECT_EQ(requests.find(" 06:"), std::string::npos) << requests;
    EXPECT_EQ(requests.find(" 10:"), std::string::npos) << requests;
  }

  std::filesystem::path dir_;
  std::string records_;
  sim::PtySlave slave_;
};

TEST_F(ZoritBump, AGoodSensorPassesWithTheT90OfItsTimeConstant) {
  GasOn(1, 2.5, 1.0, 4s);
  const ChildResult run =
      Bump({"-c", "1", "--gas-conc", "2.5", "--gas-unit", "% НКПР", "--tag", "КС-12",
            "--applied-at-start", "--limit", "30s", "--json", "--record", "--records", records_});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["result"], "pass");
  ASSERT_TRUE(json["t90_s"].is_number()) << run.out;
  EXPECT_NEAR(json["t90_s"].get<double>(), 2.3 * 4.0, 0.1 * 2.3 * 4.0) << run.out;
  EXPECT_NEAR(json["peak"].get<double>(), 2.5, 0.05);
  EXPECT_TRUE(json["recovery_s"].is_null()) << "the removal is not watched";
  EXPECT_EQ(json["rule"]["reach_share"], 0.8);
  ExpectNothingWritten();

  RecordStore store(records_, RecordAccess::kRead);
  const auto bumps = store.ListBumps();
  ASSERT_EQ(bumps.size(), 1u);
  EXPECT_EQ(bumps[0].result, kBumpPassedKey);
  EXPECT_EQ(bumps[0].channelName, "CH4");
  EXPECT_EQ(bumps[0].gasUnit, "% НКПР");
  EXPECT_GE(bumps[0].curve.size(), 5u);
  EXPECT_NEAR(*bumps[0].t90, json["t90_s"].get<double>(), 0.001);
}

TEST_F(ZoritBump, ATiredSensorFailsTheShareRule) {
  GasOn(1, 2.5, 0.5, 1s);
  const ChildResult run = Bump(
      {"-c", "1", "--gas-conc", "2.5", "--tag", "КС-12", "--applied-at-start", "--limit", "10s"});
  EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
  EXPECT_NE(run.out.find("результат\tне годен"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("показание не дошло до 80 % газа 2.50"), std::string::npos) << run.out;
  ExpectNothingWritten();
}

// The cable goes while the gas is on: the test ends at once, and its record,
// written before the exposure, says it was broken off.
TEST_F(ZoritBump, ALineLostDuringTheTestEndsItAsInterrupted) {
  GasOn(1, 2.5, 1.0, 8s);
  std::atomic<bool> ended{false};
  std::thread puller([&] {
    // A few polls of the exposure, then the adapter is pulled.
    const auto measurementReads = [this] {
      const std::string requests = " " + Summaries(slave_);
      int reads = 0;
      for (std::size_t at = requests.find(" 04:"); at != std::string::npos;
           at = requests.find(" 04:", at + 1)) {
        ++reads;
      }
      return reads;
    };
    while (!ended && measurementReads() < 4) {
      std::this_thread::sleep_for(50ms);
    }
    if (!ended) slave_.PullCable();
  });
  const ChildResult run =
      Bump({"-c", "1", "--gas-conc", "2.5", "--tag", "КС-12", "--applied-at-start", "--limit",
            "40s", "--record", "--records", records_});
  ended = true;
  puller.join();
  EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
  const std::vector<BumpRecord> bumps = RecordStore(records_, RecordAccess::kRead).ListBumps();
  ASSERT_EQ(bumps.size(), 1u) << run.err;
  EXPECT_EQ(bumps[0].result, kBumpInterruptedKey);
  EXPECT_STREQ(BumpResultText(bumps[0]), "прервано");
  ExpectNothingWritten();
}

// Oxygen 15 % on channel 2, whose "Ниж. порог 1" is 19.5: the reading falls
// through it.
TEST_F(ZoritBump, AnOxygenChannelsDepletionTripsTheLowerThreshold) {
  GasOn(2, 15.0, 1.0, 1s);
  const ChildResult run = Bump({"-c", "2", "--gas-conc", "15", "--tag", "КС-12",
                                "--applied-at-start", "--limit", "15s", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["rule"]["alarm_threshold"], 19.5);
  EXPECT_TRUE(json["alarm_s"].is_number()) << run.out;
  EXPECT_LT(json["peak"].get<double>(), 15.5);
}

TEST_F(ZoritBump, ExpiredGasSendsNothingAndRecordsNothing) {
  const ChildResult run = Bump({"-c", "1", "--gas-conc", "2.5", "--tag", "КС-12", "--gas-expires",
                                "2020-01-31", "--record", "--records", records_});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("срок годности газа истёк 2020-01-31"), std::string::npos) << run.err;
  EXPECT_EQ(Summaries(slave_), "");
  EXPECT_FALSE(std::filesystem::exists(records_));
}

TEST_F(ZoritBump, BadInputIsStatus2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "1", "--gas-conc", "2.5"},
        std::vector<std::string>{"-c", "1", "--gas-conc", "2.5", "--tag", "T", "--reach", "120%"},
        std::vector<std::string>{"-c", "1", "--gas-conc", "2.5", "--tag", "T", "--gas-lot", "L",
                                 "--gas-lot-none"}}) {
    EXPECT_EQ(Bump(args).exitCode, 2) << args.back();
  }
  EXPECT_EQ(Summaries(slave_), "");
}

}  // namespace
}  // namespace zorit
