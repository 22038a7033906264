// zorit calibrate --record and zorit records, run as processes against the
// simulated device: the steps a technician takes, each check that stops one,
// the old block put back, a run ended after its command, stores that cannot
// take a record, and the records read back as JSON.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/meas_block.h"
#include "device/measurement_csv.h"
#include "device/register_image.h"
#include "device/register_map.h"
#include "records/bump_record.h"
#include "records/record_export.h"
#include "records/record_store.h"
#include "sim/pty_slave.h"
#include "tests/cli/request_summaries.h"
#include "tests/records/permission_checks.h"
#include "tests/records/run_sql.h"
#include "tests/sim/child_process.h"

namespace zorit {
namespace {

using namespace std::chrono_literals;
using cli::testing::Summaries;
using sim::testing::ChildResult;
using sim::testing::RunChild;

// A run waits a second for a steady reading before its command and again
// after it, among two cores shared with other test programs.
constexpr auto kRunLimit = 60s;

// The factory's channel 1: zero at 620 counts, value at 1180 for "Кал. конц." 2.5.
constexpr std::uint16_t kFactoryZero = 620;
// With the zero at 620 this is a span of 560 counts over 2.5, or 224 counts per unit of gas. The
// tests choose their counts around these figures: 1260 over a new zero of 700 gives 560 again, and
// a quarter of 560 is the 140 named in the refusal of an implausible span.
constexpr std::uint16_t kFactoryValue = 1180;

// The registers whose write starts a calibration. A block written back whole covers them too, so
// the restore test fills them with 0x0100 and expects zeros there, while all the other registers
// must come back as they were read.
constexpr std::uint16_t kCommandRegisters[] = {kCalZeroCommandRegister, kCalValueCommandRegister,
                                               kCalValue2CommandRegister};

using test::RunSql;

// Binary mode, so that two snapshots of a store can be compared byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives each test its own folder, records path and simulated device. zorit runs as a separate
// process each time, so what one run leaves for the next is only what it wrote to the records file
// or to the device. Tests set the channel with HoldChannel1(), run a step with Calibrate() and
// read back the rows with Records().
class ZoritRecords : public testing::Test {
 protected:
  void SetUp() override {
    // For a parameterized test this name contains a slash, as in
    // "SendNoCommandAndRecordNothing/NoTag", so the path below gains one more level and has to be
    // made with create_directories.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id keeps apart two copies of this program running at once; the test name keeps
    // apart the tests within one.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("zorit-records-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::create_directories(dir_);
    records_ = (dir_ / "calibrations.sqlite").string();
    // Child processes inherit the environment, so a value set in the shell that started the tests
    // would otherwise reach zorit.
    unsetenv("ZORIT_RECORDS");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Channel 1's sensor held at these counts with this reading, as when a
  // gas has been applied and the reading has settled.
  void HoldChannel1(std::uint16_t counts, float concentration) {
    // Held from the read to the write back, so that the two make one change of the model and a
    // request is not answered from between them.
    auto lock = slave_.ModelLock();
    // The model counts channels from 0, the command line from 1. The whole block is read and
    // written back so that the fields not named here keep their values.
    MeasBlock block = slave_.Model().Measurements(0);
    block.AdcCounts = counts;
    block.Concentration = concentration;
    slave_.Model().SetMeasurements(0, block);
  }

  ParamBlock Channel1() {
    // The block is returned by value, so the caller can look at it after the lock is gone.
    auto lock = slave_.ModelLock();
    return slave_.Model().Parameters(0);
  }

  // zorit with these arguments on the device's port and the test's records.
  ChildResult Zorit(std::vector<std::string> args) {
    // The port and the separator are options of the program and stand before the subcommand. The
    // separator is given outright because the tests compare printed numbers such as "02.50" as
    // text.
    std::vector<std::string> argv = {ZORIT_PROGRAM, "-p", slave_.PortPath(), "--decimal-separator",
                                     "."};
    argv.insert(argv.end(), args.begin(), args.end());
    // The limit keeps a hung child from hanging the test program with it.
    return RunChild(argv, kRunLimit);
  }

  // calibrate --record of channel 1, waiting a second for a steady reading.
  ChildResult Calibrate(const std::string& kind, std::vector<std::string> more) {
    // A one second window polled every 250 ms is what the request patterns below count on when
    // they ask for at least four polls before a command. The caller's own options go last.
    std::vector<std::string> args = {
        "calibrate", "-c",         "1",         kind,        "--record",
        "--tag",     "КС-12",      "--records", records_,    "--wait-stable",
        "1s",        "--interval", "250ms",     "--timeout", "20s"};
    args.insert(args.end(), more.begin(), more.end());
    return Zorit(args);
  }

  // Reads the rows back through the program's own JSON listing, so each use also checks that the
  // listing succeeds. Each call starts another process; the file must exist, since listing a
  // missing one is an error with exit status 2.
  std::vector<CalibrationRecord> Records(std::vector<std::string> filter = {}) {
    std::vector<std::string> args = {"records", "--json", "--records", records_};
    args.insert(args.end(), filter.begin(), filter.end());
    const ChildResult listed = Zorit(args);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    return RecordsFromJson(listed.out);
  }

  // Holds all the files of one test and is removed with everything in it by TearDown().
  std::filesystem::path dir_;
  std::string records_;
  sim::PtySlave slave_;
};

TEST_F(ZoritRecords, ZeroThenSpanRecordedAndListedAsJson) {
  // 700 is 80 counts above the old zero of 620; at 224 counts per unit that is about 0.36, in
  // keeping with the reading set here.
  HoldChannel1(700, 0.35F);  // clean air, the old zero point drifted
  const ChildResult zero = Calibrate("zero", {"--technician", "Иванов И. И."});
  ASSERT_EQ(zero.exitCode, 0) << zero.err;
  EXPECT_EQ(zero.out, "АЦП кал. нуля\t700\nпосле калибровки\t00.00\nзапись\t1\n");
  // The requests read as function, first register, count: the parameter block is read, the
  // measurements are polled until steady, one register at 16 takes the zero command, the block is
  // read again for the new point, and the reading is polled until steady once more.
  EXPECT_TRUE(std::regex_match(Summaries(slave_),
                               std::regex("03:0:26 (04:0:14 ){4,}10:16:1 03:0:26( 04:0:14){4,}")))
      << Summaries(slave_);

  HoldChannel1(1260, 2.2F);  // span gas applied: 560 counts above the new zero
  const ChildResult span =
      Calibrate("value", {"--gas-conc", "2.5", "--gas-lot", "L-0917", "--gas-expires", "2099-12-31",
                          "--technician", "Иванов И. И.", "--note", "плановая"});
  ASSERT_EQ(span.exitCode, 0) << span.err;
  // The sensitivity is the distance from the zero set by the step before, divided by the gas:
  // (1260 - 700) / 2.5 = 224.0. The record number 2 shows that both steps went to the same file.
  EXPECT_EQ(span.out,
            "АЦП кал. знач.\t1260\nпосле калибровки\t02.50\nчувствительность\t224.0\n"
            "оценка\tпервая калибровка\nзапись\t2\n");

  const std::vector<CalibrationRecord> records = Records();
  // An ASSERT, because the two rows are indexed below and a missing one would be read out of
  // bounds.
  ASSERT_EQ(records.size(), 2u);
  const CalibrationRecord& v = records[0];  // newest first
  EXPECT_EQ(v.kind, "value");
  EXPECT_EQ(v.tag, "КС-12");
  EXPECT_EQ(v.channel, 1);
  EXPECT_EQ(v.channelName, "CH4");
  EXPECT_EQ(v.channelType, 1);
  EXPECT_EQ(v.gasConcentration, 2.5);
  // The device's own "Кал. конц.", kept beside the concentration of the cylinder, since the two
  // may differ slightly and the device calibrates to its own.
  EXPECT_EQ(v.parameterConcentration, 2.5);
  EXPECT_EQ(v.gasLot, "L-0917");
  EXPECT_EQ(v.gasExpires, "2099-12-31");
  EXPECT_EQ(v.technician, "Иванов И. И.");
  EXPECT_EQ(v.note, "плановая");
  EXPECT_EQ(v.steadinessBand, 0.1);
  EXPECT_EQ(v.steadinessWindowMs, 1000);
  // The model holds one reading for the whole run, so nothing drifts and exact zero can be asked
  // for.
  EXPECT_EQ(v.steadinessDrift, 0.0);
  // The device holds 2.2 as a float, which widened to double is about 2.20000005. Equality with
  // 2.2 therefore holds only if the value was rounded to its decimal form before it was recorded;
  // the same goes for 0.35 below.
  EXPECT_EQ(v.asFound, 2.2);
  EXPECT_EQ(v.pointBefore, kFactoryValue);
  EXPECT_EQ(v.pointAfter, 1260);
  EXPECT_EQ(v.asLeft, 2.5);
  // A tenth of the 2.5 gas, as no --tolerance was given.
  EXPECT_EQ(v.tolerance, 0.25);
  EXPECT_TRUE(v.passed);
  EXPECT_EQ(v.reason, "");
  EXPECT_FALSE(v.restored);
  EXPECT_FALSE(v.spanWithoutZeroConfirmed);
  EXPECT_EQ(v.sensitivity, 224.0);
  // Empty rather than 1.0: with no earlier span in the file there is nothing to divide by.
  EXPECT_FALSE(v.sensitivityVsFirst);
  EXPECT_EQ(v.sensitivityGrade, "first") << "the first calibration has nothing to be graded by";
  EXPECT_EQ(v.program, "zorit");
  EXPECT_EQ(v.version, ZORIT_VERSION);
  // Local time with its offset from UTC, to the second. Only the form is checked, as the moment of
  // the run is not known to the test.
  EXPECT_TRUE(
      std::regex_match(v.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << v.time;

  const CalibrationRecord& z = records[1];
  EXPECT_EQ(z.kind, "zero");
  EXPECT_EQ(z.gasConcentration, 0.0);
  // A zero has no concentration parameter in the device to be compared with, so the field stays
  // empty while the gas itself is recorded as 0.
  EXPECT_FALSE(z.parameterConcentration);
  EXPECT_EQ(z.asFound, 0.35);
  EXPECT_EQ(z.pointBefore, kFactoryZero);
  EXPECT_EQ(z.pointAfter, 700);
  EXPECT_EQ(z.asLeft, 0.0);
  EXPECT_EQ(z.tolerance, 0.1);  // the band, at zero
  EXPECT_TRUE(z.passed);
  // A sensitivity needs two points and belongs to the span step.
  EXPECT_FALSE(z.sensitivity);

  // The two filters narrow together; a tag or a channel without rows gives an empty list and still
  // exit status 0, which Records() checks.
  EXPECT_EQ(Records({"--tag", "КС-12", "--channel", "1"}).size(), 2u);
  EXPECT_TRUE(Records({"--channel", "2"}).empty());
  EXPECT_TRUE(Records({"--tag", "КС-13"}).empty());
  const ChildResult csv = Zorit({"records", "--csv", "--records", records_});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // One heading line and the two records.
  EXPECT_EQ(ParseCsv(csv.out).size(), 3u);
}

// A sensor worn down to below half its first sensitivity is not fit,
// however well its span went: the step fails with exit status 1, and the
// failed step carries no grade.
TEST_F(ZoritRecords, SensitivityGradedAgainstTheFirstSpan) {
  // 900 counts, 280 above the zero: 280 / 2.5 = 112 counts per unit. This becomes the first
  // sensitivity of the file, the one later spans are compared with, whatever the factory's 224
  // was.
  HoldChannel1(1180 - 280, 2.3F);  // half the factory's 560 counts for 2.5 above zero 620
  // The first span of this record file; a second one at half the counts.
  const ChildResult first = Calibrate("value", {"--gas-conc", "2.5", "--span-without-zero"});
  // 280 counts is half of the distance before: above the quarter that fails.
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // 750 counts, 130 above the zero: 130 / 2.5 = 52 counts per unit, and 52 / 112 = 0.464, below
  // the half that still passes. The distance in the block is now 280, a quarter of it 70, so the
  // 130 clears the check of the range and the worn sensor alone fails the step.
  HoldChannel1(620 + 130, 2.0F);
  const ChildResult second = Calibrate("value", {"--gas-conc", "2.5", "--span-without-zero"});
  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_NE(second.out.find("к первой\t0.46\n"), std::string::npos) << second.out;
  EXPECT_NE(second.err.find("датчик нужно заменить"), std::string::npos) << second.err;
  const CalibrationRecord worn = Records()[0];
  EXPECT_FALSE(worn.passed);
  // Finished and passed are separate: the run went through to its end and completed the row, and
  // the verdict was a failure.
  EXPECT_TRUE(worn.finished);
  EXPECT_NE(worn.reason.find("заменить"), std::string::npos) << worn.reason;
  EXPECT_EQ(worn.sensitivityGrade, "");
  // Must hold before the value is taken out of the optional on the next line.
  ASSERT_TRUE(worn.sensitivityVsFirst);
  // The record keeps more digits than the 0.46 printed, hence the comparison with the unrounded
  // quotient.
  EXPECT_NEAR(*worn.sensitivityVsFirst, 0.464, 0.01);
}

// The device left 01 00 in its command registers from an earlier command:
// the block put back must not start a calibration again.
TEST_F(ZoritRecords, AnImplausibleSpanIsUndoneByWritingTheOldBlockBack) {
  // The span point would be set at 620, the zero itself, leaving no distance at all between the
  // two points.
  HoldChannel1(kFactoryZero, 0.0F);  // no gas reached the sensor
  // Kept outside the block below because the bytes sent at the end are compared with it.
  ParamImage before{};
  {
    // This scope ends before zorit is started, so that the device has its model free to answer.
    auto lock = slave_.ModelLock();
    before = slave_.Model().ParamImageOf(0);
    // Patched in the local image first and then stored, so that "before" is exactly what zorit
    // will read, old commands included.
    for (const std::uint16_t command : kCommandRegisters) PutInt16Field(before, command, 0x0100);
    slave_.Model().SetParamImage(0, before);
  }
  const ChildResult run =
      Calibrate("value", {"--gas-conc", "2.5", "--span-without-zero", "--restore-on-failure"});
  EXPECT_EQ(run.exitCode, 1);
  // The limit of 140 is a quarter of the former distance, 1180 - 620 = 560. Both numbers of the
  // message are 620, since the command took the counts held above.
  EXPECT_NE(run.err.find("zorit: недостаточный диапазон: «АЦП кал. знач.» 620 отстоит от нуля 620 "
                         "меньше чем на 140 отсчётов"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; прежняя калибровка восстановлена"), std::string::npos) << run.err;
  // No polls follow the second read of the block: the new point alone shows the failure, so the
  // run goes straight to writing all 26 registers back.
  EXPECT_TRUE(std::regex_match(Summaries(slave_),
                               std::regex("03:0:26 (04:0:14 ){4,}10:17:1 03:0:26 10:0:26")))
      << Summaries(slave_);
  // Read from the model, so this shows the device took the block, not only that it was sent.
  EXPECT_EQ(Channel1().AdcCalValue, kFactoryValue);
  // The restore was the last request of the run, as the pattern above has established.
  const std::vector<std::uint8_t> restore = slave_.Requests().back();
  // A write of several registers has seven bytes in front (address, function, two of first
  // register, two of count, one of byte count) and two of checksum behind. With 26 registers of
  // two bytes that makes 7 + 52 + 2 = 61.
  ASSERT_EQ(restore.size(), 7 + before.size() + 2);
  for (std::size_t reg = 0; reg < kParamBlockRegisters; ++reg) {
    const bool command = std::find(std::begin(kCommandRegisters), std::end(kCommandRegisters),
                                   reg) != std::end(kCommandRegisters);
    // Registers travel high byte first, and the data begins at byte 7, so register 17 is found in
    // bytes 41 and 42. The image read from the model has the same order without the header.
    const std::uint16_t sent =
        static_cast<std::uint16_t>(restore[7 + 2 * reg] << 8 | restore[8 + 2 * reg]);
    const std::uint16_t read =
        static_cast<std::uint16_t>(before[2 * reg] << 8 | before[2 * reg + 1]);
    // The command registers held 0x0100 when read and must be sent as 0; a plain copy of the block
    // would fail here. The register number in the message tells which one differs.
    EXPECT_EQ(sent, command ? 0 : read) << "register " << reg;
  }

  const std::vector<CalibrationRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].passed);
  EXPECT_TRUE(records[0].restored);
  EXPECT_TRUE(records[0].spanWithoutZeroConfirmed);
  // The row keeps the point the failed command had set, although the device has its old one again;
  // the restored flag tells the two apart.
  EXPECT_EQ(records[0].pointAfter, kFactoryZero);
  // The step failed before a reading was awaited after the command, so there is none to record.
  EXPECT_FALSE(records[0].asLeft);
  EXPECT_NE(records[0].reason.find("недостаточный диапазон"), std::string::npos);
}

// The same failure as in the test before, without --restore-on-failure: the point at 620 stays in
// the device, no block write is sent, and the row says that nothing was restored.
TEST_F(ZoritRecords, WithoutRestoreTheFailedPointStaysAndIsRecorded) {
  HoldChannel1(kFactoryZero, 0.0F);
  const ChildResult run = Calibrate("value", {"--gas-conc", "2.5", "--span-without-zero"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find("восстановлена"), std::string::npos) << run.err;
  EXPECT_EQ(Summaries(slave_).find("10:0:26"), std::string::npos);
  EXPECT_EQ(Channel1().AdcCalValue, kFactoryZero);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_FALSE(Records()[0].restored);
}

TEST_F(ZoritRecords, AsLeftOutsideTheToleranceFailsTheStep) {
  // An ordinary, plausible span, so that the tolerance is the only check that can fail.
  HoldChannel1(1260, 2.2F);
  // 2.52 is within 1 % of "Кал. конц." 2.5, but the reading then settles at
  // 2.5: outside ±0.5 % of 2.52.
  const ChildResult run =
      Calibrate("value", {"--gas-conc", "2.52", "--tolerance", "0.5", "--span-without-zero"});
  EXPECT_EQ(run.exitCode, 1);
  // The limit is 0.5 % of 2.52, about 0.0126 and printed as 0.01. The reading is off by 0.02,
  // because the device sets itself to its own 2.5 and not to the cylinder's 2.52.
  EXPECT_NE(run.err.find("показание после калибровки 2.50 вне допуска 2.52 ± 0.01"),
            std::string::npos)
      << run.err;
  const std::vector<CalibrationRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  // Unlike a span that fails on its range, this one waited for the reading after the command, so
  // the row has it.
  EXPECT_EQ(records[0].asLeft, 2.5);
  EXPECT_FALSE(records[0].passed);
}

// Checks that stop a step before its command: exit status 1, the reason,
// nothing sent but reads, nothing recorded.
struct RefusedStep {
  // Also becomes the name of the test case, so it may hold only letters, digits and underscores
  // and must differ from the others.
  const char* name;
  std::vector<std::string> args;
  std::string errHas;
  // Shows how far the step got. Empty means the arguments or the records file were enough to
  // refuse it; a lone block read means it was judged by the device's parameters; polls after it
  // mean the reading was awaited.
  std::string received;  // regular expression over the requests
  // 1 when a check of the step refuses it, 2 when the command line itself is wrong.
  int status = 1;
  // Gives test listings and failure messages the name instead of the bytes of the structure.
  friend void PrintTo(const RefusedStep& step, std::ostream* os) { *os << step.name; }
};

class ZoritRefusedSteps : public ZoritRecords, public testing::WithParamInterface<RefusedStep> {};

TEST_P(ZoritRefusedSteps, SendNoCommandAndRecordNothing) {
  const RefusedStep& step = GetParam();
  HoldChannel1(1260, 2.2F);
  // The fault belongs to the device and not to the arguments, so this case is picked out by its
  // name; renaming it in the table means renaming it here.
  if (std::string(step.name) == "SilentChannel") {
    slave_.SetFault(sim::Fault::Silent);
    slave_.LimitFaultsToFunction(0x04);  // the block reads, the polls go unanswered
  }
  // A copy, since the parameter is shared and constant.
  std::vector<std::string> args = step.args;
  // A case that names its own subcommand runs as it stands. The others get calibrate and the
  // common options put in front, so their own arguments start with the kind of step.
  if (args.empty() || args[0] != "records") {
    args.insert(args.begin(), {"calibrate", "-c", "1", "--record", "--records", records_,
                               "--wait-stable", "1s", "--interval", "250ms"});
  }
  const ChildResult run = Zorit(args);
  EXPECT_EQ(run.exitCode, step.status);
  EXPECT_NE(run.err.find(step.errHas), std::string::npos) << run.err;
  // The whole text must match, so an empty pattern passes only if not a single request arrived.
  EXPECT_TRUE(std::regex_match(Summaries(slave_), std::regex(step.received))) << Summaries(slave_);
  // A step refused early need not have created the file, and listing a missing file is itself an
  // error, so the rows are asked for only when there is a file.
  if (std::filesystem::exists(records_)) {
    EXPECT_TRUE(Records().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ZoritRefusedSteps,
    testing::Values(
        RefusedStep{"SpanBeforeZero",
                    {"value", "--tag", "КС-12", "--gas-conc", "2.5"},
                    "zorit: калибровка по значению до калибровки нуля этого канала",
                    ""},
        RefusedStep{"CylinderMismatch",
                    {"value", "--tag", "КС-12", "--gas-conc", "2.6", "--span-without-zero"},
                    "концентрация баллона 2.60 не совпадает с «Кал. конц.» 2.50",
                    "03:0:26"},
        RefusedStep{"CylinderMismatchOfValue2",
                    {"value2", "--tag", "КС-12", "--gas-conc", "2.5", "--span-without-zero"},
                    "не совпадает с «Кал. конц. 2» 4.40",
                    "03:0:26"},
        RefusedStep{"ExpiredGas",
                    {"value", "--tag", "КС-12", "--gas-conc", "2.5", "--gas-expires", "2020-01-31"},
                    "срок годности газа истёк 2020-01-31; nothing was sent",
                    ""},
        RefusedStep{"NoTag", {"zero"}, "--record needs --tag", "", 2},
        RefusedStep{"SpanWithoutItsGas",
                    {"value", "--tag", "КС-12", "--span-without-zero"},
                    "--gas-conc",
                    "",
                    2},
        RefusedStep{"SilentChannel",
                    {"zero", "--tag", "КС-12", "--timeout", "1s"},
                    "канал не отвечает: показания нет; nothing was sent",
                    "03:0:26( 04:0:14)+"},
        RefusedStep{"ImpossibleExpiry",
                    {"value", "--tag", "КС-12", "--gas-conc", "2.5", "--gas-expires", "2026-02-30"},
                    "--gas-expires: not a date YYYY-MM-DD: 2026-02-30",
                    "",
                    2},
        RefusedStep{
            "JsonAndCsvTogether", {"records", "--tag", "x", "--json", "--csv"}, "excludes", "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A store that could not take a step's record: calibrate is refused before
// anything is sent, with the path and the reason, and the file is left as it
// was; records still lists a store it can read.
struct RefusedStore {
  // Names the test case; "ReadOnlyFolder" is also compared with in the test body.
  const char* name;
  // Makes the file at path (its folder exists).
  void (*make)(const std::filesystem::path& path);
  // The beginning of the text that must follow the path in the message, right after the colon.
  std::string reason;
  bool listed;  // records still reads it
  friend void PrintTo(const RefusedStore& store, std::ostream* os) { *os << store.name; }
};

// Writes a sound store with one row, whose tag "kept" the listing is later searched for.
void KeptStore(const std::filesystem::path& path) {
  CalibrationRecord kept;
  kept.time = "2026-12-15T10:04:05+03:00";
  kept.tag = "kept";
  kept.kind = "zero";
  kept.passed = true;
  // The store is a temporary and is gone at the end of this statement, so the file is not held
  // open when a caller changes its permissions or takes its bytes.
  RecordStore(path).Add(kept);
}

class ZoritRefusedStores : public ZoritRecords, public testing::WithParamInterface<RefusedStore> {
 protected:
  // As Zorit(), with the words from UnderPermissionChecks() in front of the program. These tests
  // take write permission away, and a process with root's rights would pass over the permission
  // bits and write all the same.
  ChildResult Checked(std::vector<std::string> args) {
    std::vector<std::string> argv = test::UnderPermissionChecks();
    for (const std::string& word :
         {std::string(ZORIT_PROGRAM), std::string("-p"), slave_.PortPath(),
          std::string("--decimal-separator"), std::string(".")}) {
      argv.push_back(word);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, kRunLimit);
  }
};

TEST_P(ZoritRefusedStores, NothingIsSentAndTheFileIsKept) {
  const RefusedStore& store = GetParam();
  // A folder of its own below the test's, so that its permissions can be changed without touching
  // the rest.
  const std::filesystem::path folder = dir_ / "store";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "calibrations.sqlite";
  store.make(path);
  // Taken after the store is made and before zorit sees it, as the reference for the comparison at
  // the end.
  const std::string kept = ReadWhole(path);
  // Done here and not in make(), which has to create the file in the folder first. SQLite puts its
  // journal beside the database, so a folder closed to new files stops a write even where the file
  // itself is writable. The execute bit stays, or the file could not be reached to be read.
  if (std::string(store.name) == "ReadOnlyFolder") {
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  HoldChannel1(700, 0.35F);

  const ChildResult calibrate =
      Checked({"calibrate", "-c", "1", "zero", "--record", "--tag", "T", "--records", path.string(),
               "--wait-stable", "1s", "--interval", "250ms"});
  // 2, the status of a run that could not do its work, as against 1 for a calibration refused or
  // failed on its merits.
  EXPECT_EQ(calibrate.exitCode, 2);
  EXPECT_NE(
      calibrate.err.find("zorit: calibration records: " + path.string() + ": " + store.reason),
      std::string::npos)
      << calibrate.err;
  EXPECT_EQ(Summaries(slave_), "") << "sent with nowhere to record";

  // Runs while the folder is still read-only, so listing must manage without writing anything
  // beside the file.
  const ChildResult listed = Checked({"records", "--records", path.string()});
  if (store.listed) {
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\tkept\t"), std::string::npos) << listed.out;
  } else {
    // A file that cannot be understood stops the listing with the same reason that stopped the
    // calibration.
    EXPECT_EQ(listed.exitCode, 2);
    EXPECT_NE(listed.err.find(path.string() + ": " + store.reason), std::string::npos)
        << listed.err;
  }
  // Write permission has to be back before TearDown(), which could not delete the file from the
  // folder otherwise.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // Finding out whether a store takes writes must not change it by a byte, nor, as the next line
  // checks, leave a journal behind.
  EXPECT_EQ(ReadWhole(path), kept);
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ZoritRefusedStores,
    testing::Values(RefusedStore{"ReadOnlyFile",
                                 [](const std::filesystem::path& path) {
                                   // The row has to be written before the permission goes.
                                   KeptStore(path);
                                   std::filesystem::permissions(path,
                                                                std::filesystem::perms::owner_read);
                                 },
                                 "cannot be written: ", true},
                    RefusedStore{"ReadOnlyFolder", KeptStore, "cannot be written: ", true},
                    RefusedStore{"NotADatabase",
                                 [](const std::filesystem::path& path) {
                                   // Plain CSV text, which SQLite rejects by the start of the
                                   // file.
                                   std::ofstream(path, std::ios::binary)
                                       << "время,канал\r\n2026-12-15T10:04:05+03:00,1\r\n";
                                 },
                                 "file is not a database", false},
                    RefusedStore{"AnotherProgramsDatabase",
                                 [](const std::filesystem::path& path) {
                                   // A valid SQLite file whose only table is foreign to the
                                   // records: it opens without error and has to be told apart by
                                   // its contents.
                                   RunSql(path, "CREATE TABLE songs (title TEXT);");
                                 },
                                 "another program's database", false},
                    RefusedStore{"SchemaOneNewer",
                                 [](const std::filesystem::path& path) {
                                   // A store of the right form with only its version raised. Taken
                                   // from the constant plus one, the case stays "one newer" when
                                   // the schema version is raised.
                                   KeptStore(path);
                                   RunSql(path,
                                          "PRAGMA user_version = " +
                                              std::to_string(RecordStore::kSchemaVersion + 1));
                                 },
                                 "written by a newer program (schema version " +
                                     std::to_string(RecordStore::kSchemaVersion + 1),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The store took a write when the run began, and no longer does when the
// command is due: the command does not go without its row.
TEST_F(ZoritRefusedStores, AStoreThatStopsTakingWritesStopsTheCommand) {
  // This test takes no parameter although its fixture can have one, so GetParam() must not be
  // called here.
  const std::filesystem::path folder = dir_ / "store";
  const std::filesystem::path path = folder / "calibrations.sqlite";
  KeptStore(path);
  const std::string kept = ReadWhole(path);
  HoldChannel1(700, 0.35F);
  // Lets the watcher leave if the run ends without ever polling; without it the join below would
  // wait for ever.
  std::atomic<bool> done{false};
  // The folder turns read-only while the run waits for a steady reading.
  std::thread watcher([&] {
    while (!done) {
      // The first poll shows that the check of the store at the start is past. The window of a
      // second then leaves the watcher time to close the folder before the command is due.
      if (Summaries(slave_).find("04:0:14") != std::string::npos) {
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return;
      }
      // Short against the 250 ms between polls, so the change falls well inside the window.
      std::this_thread::sleep_for(1ms);
    }
  });
  const ChildResult run =
      Checked({"calibrate", "-c", "1", "zero", "--record", "--tag", "T", "--records", path.string(),
               "--wait-stable", "1s", "--interval", "250ms"});
  // Set before the join, in this order, so that a watcher still looping can end.
  done = true;
  watcher.join();
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exitCode, 2);
  // The same message as for a store found closed at the start, here with an addition that tells
  // the technician the device was left alone.
  EXPECT_NE(run.err.find("zorit: calibration records: " + path.string() + ": cannot be written: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; the command was not sent"), std::string::npos) << run.err;
  // Looks for writes of every kind, not just the zero command: reads and polls start with 03 and
  // 04.
  EXPECT_EQ(Summaries(slave_).find("10:"), std::string::npos) << Summaries(slave_);
  // The row is written ahead of the command, so a refusal at this point must leave no part of it
  // in the file.
  EXPECT_EQ(ReadWhole(path), kept);
}

TEST_F(ZoritRecords, ListingAMissingFileSaysSoAndCreatesNothing) {
  // Two levels are missing, the folder and the file, so the last check can tell whether listing
  // made even the folder.
  const std::filesystem::path path = dir_ / "new" / "calibrations.sqlite";
  const ChildResult listed = Zorit({"records", "--records", path.string()});
  EXPECT_EQ(listed.exitCode, 2);
  EXPECT_NE(listed.err.find("zorit: calibration records: " + path.string() + ": no such file"),
            std::string::npos)
      << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

// The run ends right after its command reached the device. Killed, it leaves
// the row written ahead, which says so with the reading found; hung up, it
// ends between two exchanges and completes the row itself.
struct EndedRun {
  const char* name;
  int signal;
  // A process that exits by itself after a hangup reports 128 plus the signal number: 128 + 1 =
  // 129.
  int status;  // -1: killed
  // Whether the run still completed its row. It also decides below whether the table shows the
  // point after the command.
  bool finished;
  const char* result;
  friend void PrintTo(const EndedRun& run, std::ostream* os) { *os << run.name; }
};

class ZoritEndedAfterTheCommand : public ZoritRecords,
                                  public testing::WithParamInterface<EndedRun> {};

TEST_P(ZoritEndedAfterTheCommand, TheRowSaysWhatIsKnown) {
  const EndedRun& ended = GetParam();
  HoldChannel1(700, 0.35F);
  // 0 until the child is started. The watcher must wait for a real number, because kill() with 0
  // would signal the whole process group, this test program included.
  std::atomic<pid_t> child{0};
  // Ends the watcher when the run is over before its command was seen.
  std::atomic<bool> done{false};
  // Ends the run as soon as the device has the command.
  std::thread watcher([&] {
    while (!done) {
      // The zero command as the device received it; from here on the calibration has taken place
      // whether or not the program lives to record it.
      if (child != 0 && Summaries(slave_).find("10:16:1") != std::string::npos) {
        ::kill(child, ended.signal);
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  // Started directly and not through Calibrate(), since the process id is needed while the child
  // runs. The steady window is 3 s instead of 1 s: the run then has to poll that long after its
  // command, which gives the signal time to land before the step is complete.
  const ChildResult run = RunChild({ZORIT_PROGRAM,
                                    "-p",
                                    slave_.PortPath(),
                                    "--decimal-separator",
                                    ".",
                                    "calibrate",
                                    "-c",
                                    "1",
                                    "zero",
                                    "--record",
                                    "--tag",
                                    "КС-12",
                                    "--technician",
                                    "Иванов И. И.",
                                    "--records",
                                    records_,
                                    "--wait-stable",
                                    "3s",
                                    "--interval",
                                    "250ms"},
                                   kRunLimit, [&](pid_t pid) { child = pid; });
  done = true;
  watcher.join();
  EXPECT_EQ(run.exitCode, ended.status) << run.err;
  // An interrupted run must not write the old block back on its way out.
  EXPECT_EQ(Summaries(slave_).find("10:0:26"), std::string::npos) << "wrote the block";

  const std::vector<CalibrationRecord> records = Records();
  // One row in both cases: a run that completes its record updates the row written ahead and does
  // not add a second.
  ASSERT_EQ(records.size(), 1u);
  const CalibrationRecord& row = records[0];
  EXPECT_EQ(row.finished, ended.finished);
  EXPECT_FALSE(row.passed);
  EXPECT_EQ(row.kind, "zero");
  EXPECT_EQ(row.tag, "КС-12");
  EXPECT_EQ(row.technician, "Иванов И. И.");
  // Known before the command, and so in the row even when the program was killed.
  EXPECT_EQ(row.asFound, 0.35);
  EXPECT_EQ(row.pointBefore, kFactoryZero);
  EXPECT_STREQ(ResultText(row), ended.result);

  // The columns searched for are as found, point before, point after, as left and result. After
  // the hangup the 700 is there; after the kill that column is empty; the reading after the
  // calibration is missing in both.
  const ChildResult table = Zorit({"records", "--records", records_});
  EXPECT_NE(table.out.find(std::string("\t0.35\t620\t") + (ended.finished ? "700" : "") + "\t\t" +
                           ended.result),
            std::string::npos)
      << table.out;
  const ChildResult csv = Zorit({"records", "--csv", "--records", records_});
  EXPECT_NE(csv.out.find(ended.result), std::string::npos) << csv.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, ZoritEndedAfterTheCommand,
                         testing::Values(EndedRun{"Killed", SIGKILL, -1, false, kResultUnknown},
                                         EndedRun{"HungUp", SIGHUP, 129, true, kResultFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// The channels due, from records added straight to the store: each judged
// as on the day given, the most overdue first, and the exit status a cron
// job mails on.
class ZoritRecordsDue : public ZoritRecords {
 protected:
  // Fills the store directly and not by running calibrations, because the rows need dates of their
  // own. The store closes when this function returns, before a test starts zorit on the file.
  void SetUp() override {
    ZoritRecords::SetUp();
    RecordStore store(records_);
    // Each channel's due date is the date of its last passed calibration plus the interval in
    // months stored with it.
    const auto add = [&](const char* time, const char* tag, int channel, bool passed,
                         int interval) {
      CalibrationRecord r;
      r.time = time;
      r.tag = tag;
      r.channel = channel;
      r.channelName = channel == 1 ? "CH4" : "Окс";
      r.kind = "zero";
      r.passed = passed;
      // Only failures carry a reason.
      r.reason = passed ? "" : "нет ответа";
      r.intervalMonths = interval;
      store.Add(r);
    };
    add("2026-06-10T10:00:00+03:00", "КС-12", 1, true, 6);  // due 2026-12-10
    add("2026-06-30T10:00:00+03:00", "КС-12", 2, true, 6);  // due 2026-12-30
    // Six months on there is no 31 February, so the date falls back to the last day of the month.
    add("2026-08-31T10:00:00+03:00", "Т-1", 1, true, 6);    // due 2027-02-28
    // A failed calibration starts no interval, so this channel has no due date at all and is
    // listed as not calibrated.
    add("2026-11-01T10:00:00+03:00", "Б-3", 2, false, 12);  // never passed
    add("2026-03-01T10:00:00+03:00", "Т-1", 2, true, 6);    // due 2026-09-01
    add("2026-10-01T10:00:00+03:00", "Г-5", 1, true, 6);    // due 2027-04-01
    // Writes a bump test in the two steps a real one takes. Its due date is the last pass plus 30
    // days, planned apart from the calibration's.
    const auto bump = [&](const char* time, const char* tag, int channel, const char* result) {
      BumpRecord r;
      r.time = time;
      r.tag = tag;
      r.channel = channel;
      r.channelName = channel == 1 ? "CH4" : "Окс";
      r.intervalDays = 30;
      // The number given by the first write identifies the row for CompleteBump() below, so it has
      // to be stored in the record before that call.
      r.id = store.BeginBump(r);
      r.result = result;
      // One side is made a std::string so that the texts are compared and not their addresses.
      r.reason = result == std::string(kBumpPassedKey) ? "" : "пик ниже 80 % газа";
      store.CompleteBump(r);
    };
    // A failure mended by a pass after it: planned from the pass.
    bump("2026-10-25T10:00:00+03:00", "Г-5", 1, kBumpFailedKey);
    bump("2026-11-01T10:00:00+03:00", "Г-5", 1, kBumpPassedKey);    // due 2026-12-01
    bump("2026-11-20T10:00:00+03:00", "КС-12", 2, kBumpPassedKey);  // due 2026-12-20
  }
  // Tests give --today themselves, so that the outcome does not depend on the day they are run.
  ChildResult Due(std::vector<std::string> more) {
    std::vector<std::string> args = {"records", "--due", "--records", records_};
    args.insert(args.end(), more.begin(), more.end());
    return Zorit(args);
  }
};

TEST_F(ZoritRecordsDue, OverdueAndSoonMostOverdueFirst) {
  const std::string header =
      "состояние\tтег\tканал\tустройство\tпоследняя калибровка\tинтервал, мес\tсрок\tдней"
      "\tбамп-тест\tсрок бамп-теста\n";
  // The tail of a line for a channel without a bump test: the state, and an empty due date.
  const std::string noBump = "\tне проводился\t\n";
  // Stands first whatever the others' dates are; last calibration, due date and days are empty,
  // the interval is still shown.
  const std::string never = "не калибровался\tБ-3\t2\tОкс\t\t12\t\t" + noBump;
  // From 1 September to 14 December is 104 days, written as negative because they are past.
  const std::string t1ch2 = "просрочена\tТ-1\t2\tОкс\t2026-03-01\t6\t2026-09-01\t-104" + noBump;
  const std::string ks1 = "просрочена\tКС-12\t1\tCH4\t2026-06-10\t6\t2026-12-10\t-4" + noBump;
  // Calibration due in 16 days, within the 30 taken when --within is not given; bump test due in
  // 6, within its week. With --within 5 both fall outside and the line disappears.
  const std::string ks2 =
      "скоро\tКС-12\t2\tОкс\t2026-06-30\t6\t2026-12-30\t16\tскоро\t2026-12-20\n";
  // Listed for its bump test alone, its calibration current.
  const std::string g5 =
      "в срок\tГ-5\t1\tCH4\t2026-10-01\t6\t2027-04-01\t108\tпросрочен\t2026-12-01\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // Three rules can be read from the expected lists. The window includes its last day: 30 days
  // ahead is listed, 31 is not. The order follows the calibration's days, so Г-5 with 108 left
  // comes last although its bump test is overdue. The exit status is 1 as soon as something listed
  // is overdue or never calibrated, and 0 when things are only due soon.
  const Case cases[] = {
      {{"--today", "2026-12-14"}, 1, header + never + t1ch2 + ks1 + ks2 + g5},
      {{"--today", "2026-12-14", "--within", "5"}, 1, header + never + t1ch2 + ks1 + g5},
      // The due day itself is still "скоро"; the day after, overdue.
      {{"--today", "2026-12-10", "--within", "0", "--tag", "КС-12"},
       0,
       header + "скоро\tКС-12\t1\tCH4\t2026-06-10\t6\t2026-12-10\t0" + noBump},
      {{"--today", "2026-12-11", "--tag", "КС-12", "-c", "1"},
       1,
       header + "просрочена\tКС-12\t1\tCH4\t2026-06-10\t6\t2026-12-10\t-1" + noBump},
      // 2026-08-31 and six months: the last day of February.
      {{"--today", "2027-01-29", "--tag", "Т-1", "-c", "1"},
       0,
       header + "скоро\tТ-1\t1\tCH4\t2026-08-31\t6\t2027-02-28\t30" + noBump},
      {{"--today", "2027-01-28", "--tag", "Т-1", "-c", "1"}, 0, header},
      {{"--today", "2026-12-14", "--tag", "кс-12"}, 0, header},  // the tag exactly, as records
      // A bump test overdue alone makes the status 1, for the cron job's mail.
      {{"--today", "2026-12-14", "--within", "0", "--tag", "Г-5"}, 1, header + g5},
      // Its due day a day ahead: due soon, nothing overdue.
      {{"--today", "2026-11-30", "--within", "1", "--tag", "Г-5"},
       0,
       header + "в срок\tГ-5\t1\tCH4\t2026-10-01\t6\t2027-04-01\t122\tскоро\t2026-12-01\n"},
      {{"--today", "2026-11-30", "--within", "0", "--tag", "Г-5"}, 0, header},
      // Calibration and bump test both further off than the days asked about.
      // A bump is due soon within a week at most, or the shorter window asked.
      {{"--today", "2026-12-14", "--within", "5", "--tag", "КС-12", "-c", "2"}, 0, header},
  };
  for (const Case& c : cases) {
    // Prints the arguments with a failure, as the cases share the lines below.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ChildResult run = Due(c.args);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    // Overdue channels are a result and not an error, so nothing goes to the error output even
    // with status 1.
    EXPECT_EQ(run.err, "");
  }
}

// The newest bump test failed: the channel is due again at once, its
// calibration and its older pass notwithstanding, and the cron job is told.
TEST_F(ZoritRecordsDue, AChannelWhoseNewestBumpTestFailedIsOverdue) {
  {
    // Opened in a scope of its own so that it is closed before zorit reads the file.
    RecordStore store(records_);
    BumpRecord r;
    r.time = "2026-12-13T10:00:00+03:00";
    r.tag = "КС-12";
    r.channel = 2;
    r.channelName = "Окс";
    r.intervalDays = 30;
    // Newer than the channel's passed test of 20 November, which SetUp() stored.
    r.id = store.BeginBump(r);
    r.result = kBumpFailedKey;
    r.reason = "пик ниже 80 % газа";
    store.CompleteBump(r);
  }
  // With a window of 0 days the calibration, 16 days off, would not list this channel; the failed
  // bump test does.
  const ChildResult run = Due({"--today", "2026-12-14", "--within", "0", "--tag", "КС-12"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Searched for and not compared whole, because channel 1 of the same tag is overdue and listed
  // too. The due date shown is still that of the older pass, 20 November plus 30 days.
  EXPECT_NE(run.out.find("КС-12\t2\tОкс\t2026-06-30\t6\t2026-12-30\t16\tне прошёл\t2026-12-20\n"),
            std::string::npos)
      << run.out;
  const ChildResult json = Due({"--today", "2026-12-14", "--tag", "КС-12", "-c", "2", "--json"});
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), 1u) << json.out;
  // Overdue although the due date is six days ahead; the failure is told separately by
  // last_bump_failed.
  EXPECT_EQ(list[0]["bump_state"], "overdue");
  EXPECT_EQ(list[0]["last_bump_failed"], true);
  EXPECT_EQ(list[0]["last_bump"], "2026-11-20") << "the newest pass, for the record";
}

TEST_F(ZoritRecordsDue, AsCsvAndJson) {
  const ChildResult csv = Due({"--today", "2026-12-14", "--within", "5", "--csv"});
  EXPECT_EQ(csv.exitCode, 1) << csv.err;
  const auto lines = ParseCsv(csv.out);
  // The heading and four channels: КС-12 channel 2 falls outside the five days.
  ASSERT_EQ(lines.size(), 5u) << csv.out;
  EXPECT_EQ(lines[0], (std::vector<std::string>{"состояние", "тег", "канал", "устройство",
                                                "последняя калибровка", "интервал, мес", "срок",
                                                "дней", "бамп-тест", "срок бамп-теста"}));
  EXPECT_EQ(lines[3], (std::vector<std::string>{"просрочена", "КС-12", "1", "CH4", "2026-06-10",
                                                "6", "2026-12-10", "-4", "не проводился", ""}));
  EXPECT_EQ(lines[4], (std::vector<std::string>{"в срок", "Г-5", "1", "CH4", "2026-10-01", "6",
                                                "2027-04-01", "108", "просрочен", "2026-12-01"}));
  // A caption with a comma in it has to be quoted, or it would split into two columns.
  EXPECT_NE(csv.out.find("\"интервал, мес\""), std::string::npos);
  EXPECT_EQ(csv.out.substr(csv.out.size() - 2), "\r\n");

  const ChildResult json = Due({"--today", "2026-12-14", "--json"});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out);
  // One more than in the CSV, as the default window lets in the channel due in 16 days, at index
  // 3.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["state"], "never");
  EXPECT_EQ(list[0]["bump_state"], "never");
  // What does not exist is null in JSON, where the table and the CSV leave the column empty.
  EXPECT_TRUE(list[0]["last_bump"].is_null());
  EXPECT_TRUE(list[0]["bump_interval_days"].is_null());
  EXPECT_TRUE(list[0]["bump_due"].is_null());
  EXPECT_TRUE(list[0]["bump_days_left"].is_null());
  EXPECT_EQ(list[3]["bump_state"], "soon");
  EXPECT_EQ(list[3]["last_bump"], "2026-11-20");
  EXPECT_EQ(list[3]["bump_interval_days"], 30);
  EXPECT_EQ(list[3]["bump_due"], "2026-12-20");
  // From 14 to 20 December; the test due on 1 December below comes to -13 in the same way.
  EXPECT_EQ(list[3]["bump_days_left"], 6);
  EXPECT_EQ(list[4]["state"], "current");
  EXPECT_EQ(list[4]["tag"], "Г-5");
  EXPECT_EQ(list[4]["bump_state"], "overdue");
  EXPECT_EQ(list[4]["last_bump"], "2026-11-01");
  EXPECT_EQ(list[4]["bump_days_left"], -13);
  EXPECT_TRUE(list[0]["last_passed"].is_null());
  EXPECT_TRUE(list[0]["next_due"].is_null());
  // The interval is known from the failed calibration even though no due date follows from it.
  EXPECT_EQ(list[0]["interval_months"], 12);
  EXPECT_EQ(list[2]["state"], "overdue");
  EXPECT_EQ(list[2]["tag"], "КС-12");
  EXPECT_EQ(list[2]["next_due"], "2026-12-10");
  EXPECT_EQ(list[2]["days_left"], -4);
  EXPECT_EQ(list[3]["state"], "soon");
  EXPECT_EQ(list[3]["channel_name"], "Окс");

  // Nothing due: an empty list and exit status 0.
  const ChildResult none = Due({"--today", "2026-12-14", "--tag", "nothing", "--json"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "[]\n");
}

TEST_F(ZoritRecordsDue, BadOptionsAndAStoreThatCannotBeReadAreStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string errHas;
  };
  // Three groups: values that are not days or dates, options that need or exclude one another, and
  // a file that is not there. Status 2 for all of them keeps them apart from the 1 that means
  // something is due.
  const Case cases[] = {
      {{"records", "--due", "--within", "-1", "--records", records_}, "not a whole number of days"},
      {{"records", "--due", "--within", "soon", "--records", records_},
       "not a whole number of days"},
      {{"records", "--within", "5", "--records", records_}, "--within requires --due"},
      {{"records", "--today", "2026-12-14", "--records", records_}, "--today requires --due"},
      {{"records", "--due", "--today", "2026-02-30", "--records", records_}, "not a date"},
      {{"records", "--due", "--csv", "--json", "--records", records_}, "excludes"},
      {{"records", "--due", "--bumps", "--records", records_}, "excludes"},
      {{"records", "--bumps", "--within", "5", "--records", records_}, "--within requires --due"},
      {{"records", "--due", "--records", (dir_ / "missing.sqlite").string()}, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ChildResult run = Zorit(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    // Nothing may be printed as a listing when the run failed, or a script could take it for a
    // list with nothing due.
    EXPECT_EQ(run.out, "");
  }
  const std::filesystem::path notADatabase = dir_ / "notes.sqlite";
  // The stream is a temporary, so the text is written out and the file closed by the end of this
  // line.
  std::ofstream(notADatabase) << "время,канал\r\n";
  const ChildResult run = Zorit({"records", "--due", "--records", notADatabase.string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("file is not a database"), std::string::npos) << run.err;
}

TEST_F(ZoritRecords, TheRecordsFileFromTheEnvironment) {
  // Set after SetUp() has cleared it; the child processes take it over.
  setenv("ZORIT_RECORDS", records_.c_str(), 1);
  HoldChannel1(700, 0.35F);
  // Not Calibrate(), which would give --records and leave the variable without effect.
  const ChildResult zero = Zorit({"calibrate", "-c", "1", "zero", "--record", "--tag", "КС-12",
                                  "--wait-stable", "1s", "--interval", "250ms"});
  const ChildResult listed = Zorit({"records"});
  // Before the assertions, because a failed ASSERT returns from the test at once and would leave
  // the variable set for the tests that follow.
  unsetenv("ZORIT_RECORDS");
  ASSERT_EQ(zero.exitCode, 0) << zero.err;
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // Only the time is left open. The rest of the row is fixed, down to the empty reason at the end
  // of a passed step.
  EXPECT_TRUE(std::regex_match(
      listed.out,
      std::regex("время\tтег\tканал\tустройство\tкалибровка\tгаз\tдо\tточка до\tточка после\t"
                 "после\tрезультат\tпричина\n"
                 "[^\t]+\tКС-12\t1\tCH4\tzero\t0.00\t0.35\t620\t700\t0.00\tгоден\t\n")))
      << listed.out;
}

// The bump tests kept, listed from bump records written to the store as
// zorit bump --record writes them: begun before the gas, completed after.
class ZoritRecordsBumps : public ZoritRecords {
 protected:
  // Four tests with rising dates: one passed, one failed, one passed under another tag and one
  // never completed. Each is copied from an earlier one and changed, so a field not set again
  // keeps its former value.
  void SetUp() override {
    ZoritRecords::SetUp();
    RecordStore store(records_);
    BumpRecord passed;
    passed.time = "2026-12-01T10:00:00+03:00";
    passed.tag = "КС-12";
    passed.channel = 1;
    passed.channelName = "CH4";
    // The comma is there for the CSV, which has to keep the name in one field.
    passed.technician = "Иванов, И.";
    passed.gasConcentration = 2.5;
    passed.gasUnit = "% НКПР";
    passed.baseline = 0.02;
    passed.peak = 2.41;
    passed.t50 = 4.5;
    passed.t90 = 11.25;
    passed.alarm = 6;
    passed.recovery = 20;
    // Pairs of milliseconds and reading; the middle one has no reading and has to come back as
    // null, not as 0 or left out.
    passed.curve = {{0, 0.02}, {1000, std::nullopt}, {2000, 1.3}};
    Write(store, passed, kBumpPassedKey);

    BumpRecord failed = passed;
    failed.time = "2026-12-02T10:00:00+03:00";
    failed.channel = 2;
    failed.channelName = "Окс";
    failed.peak = 1.1;
    failed.t50 = 8;
    failed.t90 = std::nullopt;
    failed.alarm = std::nullopt;
    // The tab would shift the columns of the table, so the table must show a space there, while
    // the JSON keeps the tab.
    failed.reason = "пик ниже 80 %\tгаза";
    failed.curve = {};
    Write(store, failed, kBumpFailedKey);

    BumpRecord other = passed;
    other.time = "2026-12-03T10:00:00+03:00";
    other.tag = "Т-1";
    Write(store, other, kBumpPassedKey);

    // Begun and never completed: the program ended during the exposure.
    BumpRecord begun = other;
    // Copied from the test before, so the channel name stays "CH4" although the channel becomes 2;
    // the expected table shows it so.
    begun.time = "2026-12-04T10:00:00+03:00";
    begun.channel = 2;
    begun.peak = std::nullopt;
    begun.t50 = std::nullopt;
    begun.t90 = std::nullopt;
    begun.alarm = std::nullopt;
    begun.recovery = std::nullopt;
    begun.curve = {};
    // Without CompleteBump() the row has no result, which the listings report as interrupted.
    store.BeginBump(begun);
  }
  // Takes the record by value, so the row number set here does not get into the caller's record
  // and from there into the copies made of it.
  static void Write(RecordStore& store, BumpRecord record, const char* result) {
    record.id = store.BeginBump(record);
    record.result = result;
    store.CompleteBump(record);
  }
  ChildResult Bumps(std::vector<std::string> more) {
    std::vector<std::string> args = {"records", "--bumps", "--records", records_};
    args.insert(args.end(), more.begin(), more.end());
    return Zorit(args);
  }
};

TEST_F(ZoritRecordsBumps, TheTableNewestFirstWithTheResultInRussian) {
  const ChildResult run = Bumps({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Numbers have two decimals, absent ones are empty columns, and the reason's tab has become a
  // space.
  EXPECT_EQ(run.out,
            "время\tтег\tканал\tустройство\tгаз\tфон\tпик\tt50, с\tt90, с\tдо тревоги, с"
            "\tвосстановление, с\tрезультат\tпричина\n"
            "2026-12-04T10:00:00+03:00\tТ-1\t2\tCH4\t2.50\t0.02\t\t\t\t\t\tпрервано\t\n"
            "2026-12-03T10:00:00+03:00\tТ-1\t1\tCH4\t2.50\t0.02\t2.41\t4.50\t11.25\t6.00"
            "\t20.00\tгоден\t\n"
            "2026-12-02T10:00:00+03:00\tКС-12\t2\tОкс\t2.50\t0.02\t1.10\t8.00\t\t\t20.00"
            "\tне годен\tпик ниже 80 % газа\n"
            "2026-12-01T10:00:00+03:00\tКС-12\t1\tCH4\t2.50\t0.02\t2.41\t4.50\t11.25\t6.00"
            "\t20.00\tгоден\t\n");
}

TEST_F(ZoritRecordsBumps, FilteredByTagAndChannelAsTheRecords) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> times;
  };
  // Each case lists the times expected, newest first; as no two tests share a time, they identify
  // the rows and their order together.
  const Case cases[] = {
      {{},
       {"2026-12-04T10:00:00+03:00", "2026-12-03T10:00:00+03:00", "2026-12-02T10:00:00+03:00",
        "2026-12-01T10:00:00+03:00"}},
      {{"--tag", "КС-12"}, {"2026-12-02T10:00:00+03:00", "2026-12-01T10:00:00+03:00"}},
      {{"-c", "1"}, {"2026-12-03T10:00:00+03:00", "2026-12-01T10:00:00+03:00"}},
      {{"--tag", "КС-12", "--channel", "2"}, {"2026-12-02T10:00:00+03:00"}},
      {{"--tag", "кс-12"}, {}},  // the tag exactly, as the records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const ChildResult run = Bumps(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> times;
    // at() throws if the key is missing, where [] on a constant object would not report it.
    for (const nlohmann::json& test : nlohmann::json::parse(run.out)) {
      times.push_back(test.at("time").get<std::string>());
    }
    EXPECT_EQ(times, c.times);
  }
}

TEST_F(ZoritRecordsBumps, AsJsonWithTheCurve) {
  const ChildResult run = Bumps({"--tag", "КС-12", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json list = nlohmann::json::parse(run.out);
  ASSERT_EQ(list.size(), 2u);
  const nlohmann::json& failed = list[0];
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["reason"], "пик ниже 80 %\tгаза");
  EXPECT_TRUE(failed["t90_s"].is_null());
  EXPECT_TRUE(failed["alarm_s"].is_null());
  // A test without a curve gives an empty list and not null, so a reader can go through it without
  // a special case.
  EXPECT_EQ(failed["curve"], nlohmann::json::array());
  const nlohmann::json& passed = list[1];
  EXPECT_EQ(passed["tag"], "КС-12");
  EXPECT_EQ(passed["channel"], 1);
  EXPECT_EQ(passed["channel_name"], "CH4");
  EXPECT_EQ(passed["technician"], "Иванов, И.");
  EXPECT_EQ(passed["result"], "passed");
  EXPECT_TRUE(passed["reason"].is_null());
  EXPECT_EQ(passed["gas_concentration"], 2.5);
  EXPECT_EQ(passed["gas_unit"], "% НКПР");
  EXPECT_EQ(passed["peak"], 2.41);
  EXPECT_EQ(passed["t90_s"], 11.25);
  EXPECT_EQ(passed["recovery_s"], 20);
  // SetUp() does not set this, so it is the limit a new BumpRecord starts with.
  EXPECT_EQ(passed["rule"]["time_limit_ms"], 60000);
  EXPECT_EQ(passed["curve"], nlohmann::json::parse("[[0, 0.02], [1000, null], [2000, 1.3]]"));

  const ChildResult begun = Bumps({"--tag", "Т-1", "-c", "2", "--json"});
  ASSERT_EQ(begun.exitCode, 0) << begun.err;
  const nlohmann::json unfinished = nlohmann::json::parse(begun.out);
  ASSERT_EQ(unfinished.size(), 1u);
  // Worked out from the row not being finished, as no result was stored.
  EXPECT_EQ(unfinished[0]["result"], "interrupted");
  EXPECT_EQ(unfinished[0]["finished"], false);
}

TEST_F(ZoritRecordsBumps, AsCsvInTheDecimalSeparatorGiven) {
  struct Case {
    std::string separator;
    std::string gas;
    std::string t90;
  };
  const Case cases[] = {{".", "2.5", "11.25"}, {",", "2,5", "11,25"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    // Not through Zorit(), which fixes the separator at a point; no port is given either, since
    // listing needs no device.
    const ChildResult run =
        RunChild({ZORIT_PROGRAM, "--decimal-separator", c.separator, "records", "--bumps", "--csv",
                  "--records", records_, "--tag", "КС-12", "-c", "1"},
                 kRunLimit);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
    // With a decimal comma, "2,5" must still come back as one field.
    const auto lines = ParseCsv(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Finds a value by its caption, so the order of the columns is free apart from the first,
    // which is checked below.
    const auto field = [&](const std::string& caption) {
      const auto at = std::find(lines[0].begin(), lines[0].end(), caption);
      // Reported and answered with an empty string, because indexing with the end position would
      // read past the row.
      if (at == lines[0].end()) {
        ADD_FAILURE() << "no column " << caption;
        return std::string();
      }
      return lines[1][static_cast<std::size_t>(at - lines[0].begin())];
    };
    EXPECT_EQ(lines[0].front(), "номер");
    EXPECT_EQ(field("время"), "2026-12-01T10:00:00+03:00");
    EXPECT_EQ(field("устройство"), "CH4");
    EXPECT_EQ(field("техник"), "Иванов, И.");
    EXPECT_EQ(field("газ"), c.gas);
    EXPECT_EQ(field("единица газа"), "% НКПР");
    EXPECT_EQ(field("t90, с"), c.t90);
    // The CSV gives the number with no padding, where the table has "6.00".
    EXPECT_EQ(field("до тревоги, с"), "6");
    EXPECT_EQ(field("результат"), "годен");
    // Not set in SetUp() either: the interval a new BumpRecord starts with.
    EXPECT_EQ(field("интервал, дней"), "30");
    // The curve is the JSON's.
    EXPECT_EQ(std::find(lines[0].begin(), lines[0].end(), "кривая"), lines[0].end());
  }
}

}  // namespace
}  // namespace zorit
