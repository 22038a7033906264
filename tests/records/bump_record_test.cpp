// Bump tests in the record store: the curve's bytes and back, a row written
// before the gas and completed after it, the migration of the stores of
// earlier versions, the certificates of bump tests, and the bump due date
// beside the calibration's.

#include "records/bump_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "records/record_store.h"
#include "tests/records/bump_sample.h"
#include "tests/records/refused_certificates.h"
#include "tests/records/run_sql.h"

namespace zorit {
namespace {

namespace fs = std::filesystem;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

std::chrono::year_month_day Date(int y, unsigned m, unsigned d) {
  return {year{y}, month{m}, day{d}};
}

using test::RunSql;

using test::SampleBump;

// A zero calibration passed, of the channel the bump tests are of.
CalibrationRecord PassedZero(const std::string& time) {
  CalibrationRecord zero;
  zero.time = time;
  zero.tag = "КС-12";
  zero.kind = "zero";
  zero.passed = true;
  return zero;
}

class BumpStore : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("bump-store-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = dir_ / "calibrations.sqlite";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  fs::path path_;
};

TEST(BumpCurve, RoundTripsReadingsGapsAndSignsToAThousandth) {
  const std::vector<std::vector<BumpCurvePoint>> curves = {
      {},
      {{0, 20.9}, {1000, 20.5}, {2000, std::nullopt}, {3000, 15.001}, {4000, -0.25}},
      {{500, 0.0}, {400, 1.5}, {1'000'000'000, 1e6}},  // out of order, far apart, large
  };
  for (const auto& curve : curves) {
    const auto bytes = EncodeBumpCurve(curve);
    EXPECT_EQ(DecodeBumpCurve(bytes), curve);
  }
  EXPECT_EQ(DecodeBumpCurve(EncodeBumpCurve({{1000, 0.12345}}))[0].value, 0.123);
  // A minute at 1 Hz of a slowly moving reading takes few bytes.
  std::vector<BumpCurvePoint> minute;
  for (int s = 1; s <= 60; ++s) minute.push_back({s * 1000, 2.0 + 0.01 * s});
  EXPECT_LT(EncodeBumpCurve(minute).size(), 60u * 4);
}

TEST(BumpCurve, BytesCutShortAreRefused) {
  std::vector<std::uint8_t> bytes = EncodeBumpCurve({{1000, 2.5}, {2000, 2.6}});
  bytes.back() |= 0x80;  // a number that goes on past the end
  EXPECT_THROW(DecodeBumpCurve(bytes), std::runtime_error);
  EXPECT_THROW(DecodeBumpCurve({0x88}), std::runtime_error);
}

TEST_F(BumpStore, ARowWrittenBeforeTheGasReadsInterruptedUntilCompleted) {
  RecordStore store(path_);
  BumpRecord test = SampleBump("2026-12-15T10:04:05+03:00", "КС-12", 1, true);
  BumpRecord ahead = test;
  ahead.peak.reset();
  ahead.t50.reset();
  ahead.t90.reset();
  ahead.alarm.reset();
  ahead.recovery.reset();
  ahead.curve.clear();
  test.id = store.BeginBump(ahead);
  ASSERT_EQ(store.ListBumps().size(), 1u);
  const BumpRecord begun = store.ListBumps()[0];
  EXPECT_FALSE(begun.finished);
  EXPECT_EQ(begun.result, kBumpInterruptedKey);
  EXPECT_STREQ(BumpResultText(begun), "прервано");
  EXPECT_FALSE(begun.t90);
  EXPECT_TRUE(begun.curve.empty());

  store.CompleteBump(test);
  EXPECT_EQ(store.ListBumps(), std::vector<BumpRecord>{test});
  EXPECT_STREQ(BumpResultText(store.ListBumps()[0]), "годен");
  EXPECT_TRUE(store.List().empty()) << "a bump test is no calibration";

  BumpRecord gone = test;
  gone.id = 99;
  EXPECT_THROW(store.CompleteBump(gone), RecordStoreError);
}

TEST_F(BumpStore, ListsNewestFirstAndFiltersByTagAndChannel) {
  RecordStore store(path_);
  for (const auto& [time, tag, channel] : {std::tuple{"2026-12-01T10:00:00+03:00", "A", 1},
                                           std::tuple{"2026-12-03T10:00:00+03:00", "A", 2},
                                           std::tuple{"2026-12-02T10:00:00+03:00", "B", 1}}) {
    BumpRecord r = SampleBump(time, tag, channel, false);
    r.id = store.BeginBump(r);
    store.CompleteBump(r);
  }
  const auto times = [](const std::vector<BumpRecord>& list) {
    std::vector<std::string> t;
    for (const BumpRecord& r : list) t.push_back(r.time.substr(0, 10));
    return t;
  };
  EXPECT_EQ(times(store.ListBumps()),
            (std::vector<std::string>{"2026-12-03", "2026-12-02", "2026-12-01"}));
  EXPECT_EQ(times(store.ListBumps({.tag = "A"})),
            (std::vector<std::string>{"2026-12-03", "2026-12-01"}));
  EXPECT_EQ(times(store.ListBumps({.tag = "A", .channel = 1})),
            (std::vector<std::string>{"2026-12-01"}));
  EXPECT_STREQ(BumpResultText(store.ListBumps()[0]), "не годен");
}

// The stores of the versions before, made from a store of today's with
// what each lacked taken away: version 4 had no bump tests, version 5 no
// moment of the gas's removal, and neither, nor version 6, the unit of the
// gas or the certificates of bump tests.
struct OlderStore {
  int version;
  std::string lacks;  // SQL
  bool hadBumps;
  void (*unknown)(BumpRecord&);  // what a test kept then reads without
};
const OlderStore kOlderStores[] = {
    {4, "DROP TABLE certificate_bumps; DROP TABLE bump_tests;", false, [](BumpRecord&) {}},
    {5,
     "DROP TABLE certificate_bumps; ALTER TABLE bump_tests DROP COLUMN gas_unit; "
     "ALTER TABLE bump_tests DROP COLUMN removed_at_ms;",
     true,
     [](BumpRecord& r) {
       r.gasUnit.clear();
       r.removedAtMs.reset();
     }},
    {6, "DROP TABLE certificate_bumps; ALTER TABLE bump_tests DROP COLUMN gas_unit;", true,
     [](BumpRecord& r) { r.gasUnit.clear(); }},
};

// Each migrated keeping its calibrations, their certificate and any bump
// test (without what its version did not keep), and taking bump tests
// whole and their certificates, numbered on from the calibrations' ones.
TEST_F(BumpStore, MigratesTheStoresOfEarlierVersions) {
  for (const OlderStore& older : kOlderStores) {
    SCOPED_TRACE(older.version);
    fs::remove(path_);
    BumpRecord kept = SampleBump("2026-12-01T10:00:00+03:00", "КС-12", 1, true);
    std::int64_t calibrationNumber = 0;
    {
      RecordStore store(path_);
      const std::int64_t zero = store.Add(PassedZero("2026-06-10T10:00:00+03:00"));
      calibrationNumber = store.IssueCertificate({zero}, "2026-06-10T10:30:00+03:00");
      kept.id = store.BeginBump(kept);
      store.CompleteBump(kept);
    }
    RunSql(path_, older.lacks + " PRAGMA user_version = " + std::to_string(older.version) + ";");
    RecordStore store(path_);
    EXPECT_EQ(store.List().size(), 1u);
    std::vector<BumpRecord> bumps;
    if (older.hadBumps) {
      older.unknown(kept);
      bumps.push_back(kept);
    }
    EXPECT_EQ(store.ListBumps(), bumps);

    BumpRecord r = SampleBump("2026-12-15T10:04:05+03:00", "КС-12", 1, true);
    r.id = store.BeginBump(r);
    store.CompleteBump(r);
    bumps.insert(bumps.begin(), r);
    EXPECT_EQ(store.ListBumps(), bumps);
    EXPECT_GT(store.IssueBumpCertificate({r.id}, "2026-12-15T10:30:00+03:00"), calibrationNumber);
    RecordStore reading(path_, RecordAccess::kRead);
    EXPECT_EQ(reading.ListBumps(), bumps);
  }
}

// A bump test's certificate takes the next number of the one count the
// calibrations' take theirs from, and is refused on their terms; a test
// ended as interrupted gets one, a row left unfinished none.
TEST_F(BumpStore, CertificatesOfBumpTestsAreNumberedWithTheCalibrations) {
  RecordStore store(path_);
  const std::int64_t calibration = store.Add(PassedZero("2026-12-15T09:00:00+03:00"));
  const std::int64_t first = store.IssueCertificate({calibration}, "2026-12-15T09:30:00+03:00");

  const auto bump = [&](const char* result, bool finish) {
    BumpRecord r = SampleBump("2026-12-15T10:00:00+03:00", "КС-12", 1, true);
    r.result = result;
    r.id = store.BeginBump(r);
    if (finish) store.CompleteBump(r);
    return r.id;
  };
  const std::int64_t passed = bump(kBumpPassedKey, true);
  const std::int64_t interrupted = bump(kBumpInterruptedKey, true);
  const std::int64_t unfinished = bump(kBumpInterruptedKey, false);
  ASSERT_EQ(passed, calibration) << "the two tables' ids meet, as the certificates must not";

  const std::int64_t second =
      store.IssueBumpCertificate({passed, interrupted, passed}, "2026-12-15T10:30:00+03:00");
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(store.CertificatesOfBump(passed), std::vector<std::int64_t>{second});
  EXPECT_EQ(store.CertificatesOfBump(interrupted), std::vector<std::int64_t>{second});
  EXPECT_EQ(store.CertificatesOf(calibration), std::vector<std::int64_t>{first});
  EXPECT_EQ(store.IssueCertificate({calibration}, "2026-12-15T10:40:00+03:00"), second + 1);

  const test::RefusedCertificate refused[] = {
      {{}, "at least one bump test"},
      {{passed, 999}, "no bump test 999"},
      {{passed, unfinished}, "bump test " + std::to_string(unfinished) + " is unfinished"},
  };
  test::ExpectEachRefused(refused, [&](const std::vector<std::int64_t>& ids) {
    return store.IssueBumpCertificate(ids, "2026-12-15T10:50:00+03:00");
  });
  EXPECT_EQ(store.CertificatesOfBump(passed), std::vector<std::int64_t>{second});
  EXPECT_EQ(store.CertificatesOfBump(unfinished), std::vector<std::int64_t>{});
  EXPECT_EQ(store.IssueBumpCertificate({passed}, "2026-12-15T11:00:00+03:00"), second + 2);
}

// The newest bump test with a verdict decides: a failure makes the channel
// overdue at once, however recent an older pass; a pass after a failure
// plans from the pass.
TEST_F(BumpStore, TheDueListCarriesTheLastPassedBumpAndTheTagsBumpInterval) {
  RecordStore store(path_);
  const auto calibration = [&](const char* tag, int channel) {
    CalibrationRecord r;
    r.time = "2026-06-10T10:00:00+03:00";
    r.tag = tag;
    r.channel = channel;
    r.channelName = "CH4";
    r.kind = "zero";
    r.passed = true;
    store.Add(r);
  };
  const auto bump = [&](const char* time, const char* tag, int channel, bool passed, int days,
                        bool finish = true) {
    BumpRecord r = SampleBump(time, tag, channel, passed);
    r.intervalDays = days;
    r.id = store.BeginBump(r);
    if (finish) store.CompleteBump(r);
  };
  calibration("A", 1);
  calibration("A", 2);
  calibration("B", 1);
  calibration("D", 1);
  bump("2026-11-20T10:00:00+03:00", "A", 1, true, 30);
  bump("2026-11-25T10:00:00+03:00", "A", 1, false, 30);        // a failure after the pass
  bump("2026-11-26T10:00:00+03:00", "A", 1, true, 14, false);  // unfinished: not passed
  bump("2026-11-27T10:00:00+03:00", "A", 2, false, 7);         // the tag's newest: 7 days
  bump("2026-11-01T10:00:00+03:00", "C", 1, true, 30);         // no calibration of C: not listed
  bump("2026-11-10T10:00:00+03:00", "B", 1, false, 30);
  bump("2026-11-12T10:00:00+03:00", "B", 1, true, 30);  // passed once more

  const std::vector<DueEntry> due = store.DueList();
  ASSERT_EQ(due.size(), 4u);
  for (const DueEntry& e : due) {
    SCOPED_TRACE(e.tag + std::to_string(e.channel));
    EXPECT_NE(e.tag, "C");
    if (e.tag == "A" && e.channel == 1) {
      EXPECT_EQ(e.lastBump, Date(2026, 11, 20));
      EXPECT_EQ(e.bumpIntervalDays, 7);
      EXPECT_EQ(e.bumpDue, Date(2026, 11, 27));
      EXPECT_TRUE(e.lastBumpFailed) << "the unfinished row after the failure says nothing";
      EXPECT_EQ(BumpStateOf(e, Date(2026, 11, 25), 3), DueState::kOverdue)
          << "overdue on the day it failed, whatever the pass before it gives";
    } else if (e.tag == "A") {
      EXPECT_FALSE(e.lastBump) << "never passed one";
      EXPECT_FALSE(e.bumpDue);
      EXPECT_EQ(e.bumpIntervalDays, 7);
      EXPECT_TRUE(e.lastBumpFailed);
      EXPECT_EQ(BumpStateOf(e, Date(2026, 11, 28), 3), DueState::kOverdue)
          << "failed is no channel never bump-tested";
    } else if (e.tag == "B") {
      EXPECT_FALSE(e.lastBumpFailed) << "the pass came after the failure";
      EXPECT_EQ(e.bumpDue, Date(2026, 12, 12));
      EXPECT_EQ(BumpStateOf(e, Date(2026, 11, 28), 3), DueState::kCurrent);
    } else {
      EXPECT_FALSE(e.lastBump);
      EXPECT_FALSE(e.lastBumpFailed);
      EXPECT_EQ(e.bumpIntervalDays, 0) << "never bump-tested";
      EXPECT_FALSE(BumpStateOf(e, Date(2026, 11, 28), 3));
    }
    EXPECT_EQ(e.lastPassed, Date(2026, 6, 10)) << "the calibration's date as before";
  }
}

}  // namespace
}  // namespace zorit
