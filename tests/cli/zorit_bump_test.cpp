// zorit bump run as a process against the simulated device with test gas
// at its sensor: a good sensor passes with the response time of its time
// constant, a tired one fails, expired gas sends nothing, and nothing is
// ever written to the device. Run by hand against zorit-sim's gas schedule,
// the recovery after the removal is measured, and a gas left on fails it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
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
using sim::testing::DialogueChild;
using sim::testing::RunChild;
using sim::testing::RunningChild;

constexpr auto kRunLimit = 60s;

// What zorit bump asks on standard error as the gas goes on and off.
const std::string kApplyPrompt = "Подайте газ и нажмите Enter";
const std::string kRemovePrompt = "Снимите газ и нажмите Enter";

// zorit-sim's test gas: on 10 s after its start, after zorit has taken the
// baseline (5 s steady: it asks for the gas some 6 s after the start), with
// a lag of 1 s, so the reading stands at its plateau about 10 s later.
const std::vector<std::string> kSimGasOn = {"--gas-channel", "1",  "--gas-conc",      "2.5",
                                            "--gas-on",      "10", "--time-constant", "1"};
// Taken off 16 s after it came, once zorit asks for it.
constexpr const char* kSimGasOffAt = "26";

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

  static std::vector<std::string> BumpArgv(const std::string& port,
                                           const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZORIT_PROGRAM, "-p", port, "--decimal-separator", ".", "bump"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  ChildResult Bump(const std::vector<std::string>& args) {
    return RunChild(BumpArgv(slave_.PortPath(), args), kRunLimit);
  }

  // zorit-sim started as a program of its own with these options; its port.
  std::string StartSim(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {ZORIT_SIM_PROGRAM};
    argv.insert(argv.end(), options.begin(), options.end());
    sim_ = std::make_unique<RunningChild>(argv);
    const std::optional<std::string> line = sim_->ReadLine(kRunLimit);
    const std::string prefix = "Port: ";
    if (!line || !line->starts_with(prefix)) {
      ADD_FAILURE() << "zorit-sim printed no port: " << line.value_or("(nothing)");
      return {};
    }
    return line->substr(prefix.size());
  }

  // Waits for zorit-sim to tell of its gas ("Gas on", "Gas off").
  bool SimSays(const std::string& expected) {
    while (const std::optional<std::string> line = sim_->ReadLine(kRunLimit)) {
      if (*line == expected) return true;
    }
    return false;
  }

  // Reads zorit's standard error until it asks this; false when it ended first.
  static bool Asks(DialogueChild& zorit, const std::string& prompt) {
    while (const std::optional<std::string> line = zorit.ReadErrorLine(kRunLimit)) {
      if (line->find(prompt) != std::string::npos) return true;
    }
    return false;
  }

  // zorit bump on zorit-sim with this gas, answered as the technician
  // answers it: Enter once asked and the sim's gas is on, Enter once asked
  // to take it off (and, when removed is set, the sim's gas is off).
  ChildResult BumpByHand(std::vector<std::string> simGas, bool removed,
                         const std::vector<std::string>& args) {
    if (removed) simGas.insert(simGas.end(), {"--gas-off", kSimGasOffAt});
    DialogueChild zorit(BumpArgv(StartSim(simGas), args));
    if (!Asks(zorit, kApplyPrompt) || !SimSays("Gas on")) return zorit.Finish(kRunLimit);
    zorit.Type("");
    if (!Asks(zorit, kRemovePrompt) || (removed && !SimSays("Gas off"))) {
      return zorit.Finish(kRunLimit);
    }
    zorit.Type("");
    return zorit.Finish(kRunLimit);
  }

  // The channel's reading with no gas at it, as the device leaves the works
  // (zorit-sim's too).
  double RoomReading(int channel) {
    auto lock = slave_.ModelLock();
    return slave_.Model().Measurements(channel - 1).Concentration;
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
  std::unique_ptr<RunningChild> sim_;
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

// The removal watched: the reading back at the baseline within the
// recovery limit, measured from the technician's Enter, and kept so.
TEST_F(ZoritBump, TheGasRemovedTheReadingRecoversWithinTheLimit) {
  const ChildResult run =
      BumpByHand(kSimGasOn, true,
                 {"-c", "1", "--gas-conc", "2.5", "--tag", "КС-12", "--limit", "30s", "--recovery",
                  "15s", "--json", "--record", "--records", records_});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["result"], "pass");
  EXPECT_NEAR(json["baseline"].get<double>(), RoomReading(1), 0.1)
      << "the gas came before the baseline";
  ASSERT_TRUE(json["t90_s"].is_number()) << run.out;
  EXPECT_NEAR(json["t90_s"].get<double>(), 2.3, 1.0) << run.out;
  ASSERT_TRUE(json["recovery_s"].is_number()) << run.out;
  const double recovery = json["recovery_s"].get<double>();
  EXPECT_GT(recovery, 0.0);
  EXPECT_LE(recovery, 15.0);
  EXPECT_EQ(json["rule"]["recovery_limit_s"], 15.0);

  const std::vector<BumpRecord> bumps = RecordStore(records_, RecordAccess::kRead).ListBumps();
  ASSERT_EQ(bumps.size(), 1u);
  EXPECT_EQ(bumps[0].result, kBumpPassedKey);
  ASSERT_TRUE(bumps[0].recovery);
  EXPECT_NEAR(*bumps[0].recovery, recovery, 0.001);
}

// The technician says the gas is off while it still flows: the reading
// never comes back, and the recovery fails the test.
TEST_F(ZoritBump, TheGasLeftOnFailsTheRecovery) {
  const ChildResult run = BumpByHand(kSimGasOn, false,
                                     {"-c", "1", "--gas-conc", "2.5", "--tag", "КС-12", "--limit",
                                      "30s", "--recovery", "5s", "--json"});
  EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["result"], "fail");
  EXPECT_TRUE(json["recovery_s"].is_null()) << run.out;
  const std::string reason = json["reason"];
  EXPECT_NE(reason.find("показание не вернулось к "), std::string::npos) << reason;
  EXPECT_NE(reason.find(" ± 0.10 за 5.0 с после снятия газа"), std::string::npos) << reason;
  EXPECT_TRUE(json["t90_s"].is_number()) << "the exposure itself passed: " << run.out;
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
