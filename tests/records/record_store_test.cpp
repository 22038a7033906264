// The calibration record store on real files: created, read back whole,
// migrated from the first schema, written by two programs at once, left by
// a killed one, and refusing files that are not its own without touching them.

#include "records/record_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/records/permission_checks.h"
#include "tests/records/refused_certificates.h"
#include "tests/records/run_sql.h"

namespace zorit {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so two calls can be compared byte for byte to show that a refused open
// changed nothing. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A span step with every field set, at the given time.
CalibrationRecord SpanRecord(const std::string& time, const std::string& tag, int channel) {
  CalibrationRecord r;
  r.time = time;
  r.tag = tag;
  r.channel = channel;
  r.channelName = "CH4";
  r.channelType = 1;
  r.kind = "value";
  r.gasConcentration = 2.5;
  r.parameterConcentration = 2.5;
  // The comma and the double quotes must come back as they are, since the tests compare whole
  // records with ==.
  r.gasLot = "L-0917, \"A\"";
  r.gasExpires = "2027-06-30";
  r.technician = "Иванов И. И.";
  r.steadinessBand = 0.1;
  r.steadinessWindowMs = 15000;
  r.steadinessDrift = -0.03;
  r.steadinessOverridden = true;
  r.spanWithoutZeroConfirmed = true;
  r.asFound = 2.31;
  r.pointBefore = 1180;
  r.pointAfter = 1215;
  r.asLeft = 2.49;
  r.tolerance = 0.25;
  r.passed = true;
  r.restored = false;
  r.sensitivity = 238.0;
  r.sensitivityVsFirst = 0.95;
  r.sensitivityVsPrevious = 1.02;
  r.sensitivityGrade = "good";
  // From here down the values differ from what a migrated row gets: a session instead of an empty
  // one, 12 months instead of 6, true flags instead of false. A column dropped on the way in or
  // out then breaks the equality instead of hiding behind a default.
  r.session = "7f3c2a90-guide";
  r.intervalMonths = 12;
  r.gasLotNone = true;
  r.gasFitOverridden = true;
  r.program = "zorit";
  r.version = "1.0.0";
  r.note = "после замены фильтра";
  return r;
}

// A zero step that failed, its optional values left out.
CalibrationRecord FailedZero(const std::string& time, const std::string& tag, int channel) {
  // asFound, pointAfter, asLeft and the sensitivities stay unset, so a round trip of this record
  // also shows that an absent value comes back absent and not as 0.
  CalibrationRecord r;
  r.time = time;
  r.tag = tag;
  r.channel = channel;
  r.channelName = "Окс";
  r.channelType = 3;
  r.kind = "zero";
  r.steadinessBand = 0.1;
  r.steadinessWindowMs = 15000;
  r.pointBefore = 410;
  r.tolerance = 0.1;
  r.passed = false;
  r.reason = "блок параметров не прочитан после калибровки: нет ответа";
  r.program = "zorit-panel";
  r.version = "1.0.0";
  return r;
}

// Gives each test a path of its own under the temporary folder. The folder is removed but not
// created here: a test that puts a file there by other means than RecordStore has to call
// create_directories first, while RecordStore creates the missing folders itself when it opens for
// writing.
class RecordStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id keeps test runs going on side by side apart, and the test name keeps tests
    // within one process apart.
    dir_ = fs::path(testing::TempDir()) / ("records-" + std::to_string(::getpid()) + "-" + test);
    // Process ids come round again, so a run that ended before TearDown may have left a folder of
    // the same name.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(RecordStoreTest, CreatesItsFolderAndGivesEveryFieldBack) {
  // Neither dir_ nor "new" exists yet, so the store has two levels of folders to create.
  const fs::path path = dir_ / "new" / "calibrations.sqlite";
  CalibrationRecord span = SpanRecord("2026-12-15T10:04:05+03:00", "КС-12", 1);
  CalibrationRecord zero = FailedZero("2026-12-15T10:10:00+03:00", "КС-12", 2);
  {
    RecordStore store(path);
    // The store hands out the id, so it is copied into the expected record before the comparison
    // after reopening.
    span.id = store.Add(span);
    zero.id = store.Add(zero);
    EXPECT_NE(span.id, zero.id);
  }
  RecordStore reopened(path);
  const auto records = reopened.List();
  // An ASSERT and not an EXPECT, because the lines below index into the vector and would read past
  // its end if the count were wrong.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], zero);  // newest first
  EXPECT_EQ(records[1], span);
}

TEST_F(RecordStoreTest, ListsNewestFirstByTheMomentAndFiltersByTagAndChannel) {
  RecordStore store(dir_ / "calibrations.sqlite");
  // 09:30 UTC, 08:00 UTC, 09:00 UTC: the offset decides, not the text.
  store.Add(SpanRecord("2026-12-15T12:30:00+03:00", "A", 1));
  store.Add(SpanRecord("2026-12-15T09:00:00+01:00", "A", 2));
  store.Add(SpanRecord("2026-12-15T09:00:00Z", "B", 1));
  store.Add(FailedZero("2026-12-15T09:00:00Z", "A", 1));  // same moment: the later added first

  // Shortens a record to tag, time and kind. substr(10) cuts the ten characters of the date, so
  // the first record becomes "AT12:30:00+03:00value".
  const auto times = [](const std::vector<CalibrationRecord>& records) {
    std::vector<std::string> texts;
    for (const auto& r : records) texts.push_back(r.tag + r.time.substr(10) + r.kind);
    return texts;
  };
  // By moment the order is 09:30, 09:00, 09:00, 08:00 UTC. Sorted as text, the 09:00:00+01:00
  // record would come before the two 09:00:00Z ones. Between those two equal moments the zero on A
  // leads, having been added after the one on B.
  EXPECT_EQ(times(store.List()),
            (std::vector<std::string>{"AT12:30:00+03:00value", "AT09:00:00Zzero",
                                      "BT09:00:00Zvalue", "AT09:00:00+01:00value"}));
  // A filter field left out does not restrict: a tag alone takes both channels, and a channel
  // alone takes every tag.
  EXPECT_EQ(times(store.List({.tag = "A"})),
            (std::vector<std::string>{"AT12:30:00+03:00value", "AT09:00:00Zzero",
                                      "AT09:00:00+01:00value"}));
  EXPECT_EQ(times(store.List({.tag = "A", .channel = 1})),
            (std::vector<std::string>{"AT12:30:00+03:00value", "AT09:00:00Zzero"}));
  EXPECT_EQ(times(store.List({.channel = 2})), (std::vector<std::string>{"AT09:00:00+01:00value"}));
  EXPECT_TRUE(store.List({.tag = "C"}).empty());
  // The zero on the same channel was added later, but its moment is 09:00 UTC against 09:30 for
  // the span, so the span is the newest.
  EXPECT_EQ(store.Newest("A", 1)->kind, "value");
  EXPECT_FALSE(store.Newest("A", 3));
}

TEST_F(RecordStoreTest, SensitivitiesOfTheFirstAndLatestPassedCalibrationOfAKind) {
  RecordStore store(dir_ / "calibrations.sqlite");
  EXPECT_FALSE(store.Sensitivities("A", 1, "value").first);

  // Varies just what the lookup depends on: time, sensitivity, outcome, tag and kind. The channel
  // stays 1, so the last check, on channel 2, must find nothing.
  auto span = [](const char* time, double sensitivity, bool passed, const char* tag = "A",
                 const char* kind = "value") {
    CalibrationRecord r = SpanRecord(time, tag, 1);
    r.sensitivity = sensitivity;
    r.passed = passed;
    r.kind = kind;
    return r;
  };
  store.Add(span("2026-01-10T10:00:00+03:00", 240, true));
  store.Add(span("2026-03-10T10:00:00+03:00", 220, true));
  store.Add(span("2026-06-10T10:00:00+03:00", 90, false));                // failed: not compared
  store.Add(span("2026-07-10T10:00:00+03:00", 50, true, "B"));            // another device
  store.Add(span("2026-08-10T10:00:00+03:00", 70, true, "A", "value2"));  // another kind
  // The 0 is a filler that reset() takes away again. This record is the latest passed one of its
  // kind, so it would win as previous if records without a sensitivity were not passed over.
  CalibrationRecord noSensitivity = span("2026-09-10T10:00:00+03:00", 0, true);
  noSensitivity.sensitivity.reset();
  store.Add(noSensitivity);

  // Of the six records two qualify, 240 in January and 220 in March. The later ones drop out one
  // by one: 90 failed, 50 is on tag B, 70 is of kind value2, and the last has no sensitivity.
  const EarlierSensitivities earlier = store.Sensitivities("A", 1, "value");
  EXPECT_EQ(earlier.first, 240.0);
  EXPECT_EQ(earlier.previous, 220.0);
  EXPECT_EQ(store.Sensitivities("A", 1, "value2").first, 70.0);
  EXPECT_FALSE(store.Sensitivities("A", 2, "value").previous);
}

// What the first released schema made, as an older zorit left it.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE calibrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, tag TEXT NOT NULL,
  channel INTEGER NOT NULL CHECK (channel IN (1, 2)), channel_name TEXT NOT NULL,
  channel_type INTEGER NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('zero', 'value', 'value2')),
  gas_concentration REAL NOT NULL, parameter_concentration REAL, gas_lot TEXT NOT NULL,
  gas_expires TEXT NOT NULL, technician TEXT NOT NULL, steadiness_band REAL NOT NULL,
  steadiness_window_ms INTEGER NOT NULL, steadiness_drift REAL NOT NULL, as_found REAL,
  point_before INTEGER, point_after INTEGER, as_left REAL, tolerance REAL NOT NULL,
  passed INTEGER NOT NULL, reason TEXT NOT NULL, sensitivity REAL, sensitivity_vs_first REAL,
  sensitivity_vs_previous REAL, sensitivity_grade TEXT NOT NULL, program TEXT NOT NULL,
  version TEXT NOT NULL, note TEXT NOT NULL);
CREATE INDEX calibrations_by_channel ON calibrations (tag, channel);
INSERT INTO calibrations VALUES (1, '2026-05-04T09:00:00+03:00', 'КС-12', 1, 'CH4', 1, 'value',
  2.5, 2.5, 'L1', '2027-01-01', 'Петров', 0.1, 15000, 0.02, 2.2, 1180, 1190, 2.51, 0.25, 1, '',
  228, NULL, NULL, 'good', 'zorit', '0.9.0', '');
PRAGMA application_id = 1515340593;
PRAGMA user_version = 1;
)sql";

using test::RunSql;

int UserVersion(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  const int version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return version;
}

TEST_F(RecordStoreTest, MigratesTheFirstSchemaKeepingItsRecords) {
  // SQLite creates a missing file but not a missing folder, and RunSql writes before a store has
  // had the chance to make one.
  fs::create_directories(dir_);
  const fs::path path = dir_ / "calibrations.sqlite";
  RunSql(path, kSchemaVersion1);
  ASSERT_EQ(UserVersion(path), 1);

  RecordStore store(path);
  // Checked before any record is read or added: the migration belongs to opening the store, not to
  // its first use.
  EXPECT_EQ(UserVersion(path), RecordStore::kSchemaVersion);
  auto records = store.List();
  ASSERT_EQ(records.size(), 1u);
  const CalibrationRecord& old = records[0];
  EXPECT_EQ(old.tag, "КС-12");
  EXPECT_EQ(old.technician, "Петров");
  EXPECT_EQ(old.pointAfter, 1190);
  EXPECT_EQ(old.sensitivity, 228.0);
  // The old row holds NULL here, which has to stay absent after the migration and not turn into 0.
  EXPECT_FALSE(old.sensitivityVsFirst);
  EXPECT_FALSE(old.steadinessOverridden);  // the new columns' defaults
  EXPECT_FALSE(old.spanWithoutZeroConfirmed);
  EXPECT_FALSE(old.restored);
  EXPECT_TRUE(old.finished);

  // A full record written into the migrated table shows that the added columns take values as well
  // as having defaults.
  CalibrationRecord now = SpanRecord("2026-12-15T10:04:05+03:00", "КС-12", 1);
  now.restored = true;
  now.id = store.Add(now);
  EXPECT_EQ(store.List()[0], now);
  // The first sensitivity is the migrated row's 228, not the 238 just added: the history from
  // before the migration still counts in the comparison.
  EXPECT_EQ(store.Sensitivities("КС-12", 1, "value").first, 228.0);
}

// The third schema as zorit left it: the first with the columns of the
// second and third.
const std::string kSchemaVersion3 = std::string(kSchemaVersion1) + R"sql(
ALTER TABLE calibrations ADD COLUMN steadiness_overridden INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN span_without_zero_confirmed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN restored INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN finished INTEGER NOT NULL DEFAULT 1;
UPDATE calibrations SET restored = 1;
INSERT INTO calibrations (id, time, tag, channel, channel_name, channel_type, kind,
  gas_concentration, gas_lot, gas_expires, technician, steadiness_band, steadiness_window_ms,
  steadiness_drift, tolerance, passed, reason, sensitivity_grade, program, version, note, finished)
  VALUES (2, '2026-06-01T09:00:00+03:00', 'КС-12', 2, 'Окс', 3, 'zero', 0, '', '', '', 0.1, 15000,
  0, 0.1, 0, '', '', 'zorit', '0.9.1', '', 0);
PRAGMA user_version = 3;
)sql";

TEST_F(RecordStoreTest, MigratesTheThirdSchemaWithTheSessionAndIntervalDefaults) {
  fs::create_directories(dir_);
  const fs::path path = dir_ / "calibrations.sqlite";
  RunSql(path, kSchemaVersion3);
  ASSERT_EQ(UserVersion(path), 3);

  RecordStore store(path);
  EXPECT_EQ(UserVersion(path), RecordStore::kSchemaVersion);
  // Newest first, so records[0] is row 2 of 1 June, the unfinished zero, and records[1] is row 1
  // of 4 May, which the script marked as restored.
  const auto records = store.List();
  ASSERT_EQ(records.size(), 2u);
  for (const CalibrationRecord& old : records) {
    SCOPED_TRACE(old.id);
    EXPECT_EQ(old.session, "");
    // The default for rows written before the interval was kept. The new record below carries 12,
    // so the two cannot be confused.
    EXPECT_EQ(old.intervalMonths, 6);
    EXPECT_FALSE(old.gasLotNone);
    EXPECT_FALSE(old.gasFitOverridden);
    EXPECT_EQ(old.tag, "КС-12");
  }
  EXPECT_TRUE(records[1].restored);  // the earlier migrations' columns kept their values
  EXPECT_EQ(records[1].pointAfter, 1190);
  EXPECT_FALSE(records[0].finished);
  EXPECT_EQ(records[0].version, "0.9.1");

  CalibrationRecord now = SpanRecord("2026-12-15T10:04:05+03:00", "КС-12", 1);
  now.id = store.Add(now);
  EXPECT_EQ(store.List()[0], now);
  EXPECT_EQ(store.List()[0].session, "7f3c2a90-guide");
  EXPECT_EQ(store.List()[0].intervalMonths, 12);
  // Certificates can be issued in the migrated file, for an old row too.
  EXPECT_EQ(store.CertificatesOf(1), std::vector<std::int64_t>{});
  // One certificate over an old row and a new one, so the migrated id 1 has to work as a record id
  // like any other.
  const std::int64_t number = store.IssueCertificate({1, now.id}, "2026-12-15T10:30:00+03:00");
  EXPECT_EQ(store.CertificatesOf(1), std::vector<std::int64_t>{number});
}

TEST_F(RecordStoreTest, CertificateNumbersAreNeverGivenTwice) {
  const fs::path path = dir_ / "calibrations.sqlite";
  std::int64_t zero = 0;
  std::int64_t span = 0;
  std::int64_t first = 0;
  std::int64_t second = 0;
  {
    RecordStore store(path);
    zero = store.Add(FailedZero("2026-12-15T10:00:00+03:00", "A", 1));
    span = store.Add(SpanRecord("2026-12-15T10:10:00+03:00", "A", 1));
    // The span is named twice on purpose. CertificatesOf(span) below must list this certificate
    // once, so a repeated id is accepted and counts once.
    first = store.IssueCertificate({zero, span, span}, "2026-12-15T10:20:00+03:00");
    second = store.IssueCertificate({span}, "2026-12-15T10:25:00+03:00");
    EXPECT_NE(first, second);
    EXPECT_EQ(store.CertificatesOf(zero), std::vector<std::int64_t>{first});
    EXPECT_EQ(store.CertificatesOf(span), (std::vector<std::int64_t>{first, second}));
  }
  // The newest certificate gone, as a hand at the file might do: its number
  // is not taken again, by this store or another on the file.
  RunSql(path, "DELETE FROM certificate_records WHERE certificate = " + std::to_string(second) +
                   "; DELETE FROM certificates WHERE number = " + std::to_string(second) + ";");
  // Opened after the deletion, so the last number given has to be known from the file and not from
  // the memory of the earlier store.
  RecordStore store(path);
  EXPECT_EQ(store.CertificatesOf(span), std::vector<std::int64_t>{first});
  const std::int64_t third = store.IssueCertificate({zero}, "2026-12-16T09:00:00+03:00");
  // Taking the highest number left and adding one would fail here: with first as 1 and second as 2
  // deleted, it would give 2 again.
  EXPECT_GT(third, second);
  EXPECT_EQ(store.CertificatesOf(zero), (std::vector<std::int64_t>{first, third}));

  // Refused whole, issuing no number: nothing, a record not there, one
  // whose outcome is unknown.
  CalibrationRecord ahead = FailedZero("2026-12-16T09:10:00+03:00", "A", 2);
  // Begin without Complete leaves the outcome open, which is what makes this record unfit for a
  // certificate.
  const std::int64_t unfinished = store.Begin(ahead);
  const test::RefusedCertificate refused[] = {
      {{}, "at least one record"},
      {{span, 999}, "no record 999"},
      {{zero, unfinished}, "record " + std::to_string(unfinished) + " is unfinished"},
  };
  test::ExpectEachRefused(refused, [&](const std::vector<std::int64_t>& ids) {
    return store.IssueCertificate(ids, "2026-12-16T09:20:00+03:00");
  });
  // The refused lists also named span and zero, which are good records. Their certificates are
  // unchanged, so one bad id refuses the whole list and leaves no part of it behind.
  EXPECT_EQ(store.CertificatesOf(span), std::vector<std::int64_t>{first});
  EXPECT_EQ(store.CertificatesOf(zero), (std::vector<std::int64_t>{first, third}));
  // Exactly third + 1: the three refusals in between used up no number.
  EXPECT_EQ(store.IssueCertificate({span}, "2026-12-16T09:30:00+03:00"), third + 1);
}

TEST_F(RecordStoreTest, TheDueListTakesTheLastPassedStepAndTheTagsNewestInterval) {
  RecordStore store(dir_ / "calibrations.sqlite");
  EXPECT_TRUE(store.DueList().empty());
  // The outcome also picks the kind of record: SpanRecord when passed, FailedZero when not.
  // Interval and name are then set over the fixture's own values.
  const auto step = [&](const char* time, const char* tag, int channel, bool passed, int interval,
                        const char* name = "CH4") {
    CalibrationRecord r = passed ? SpanRecord(time, tag, channel) : FailedZero(time, tag, channel);
    r.intervalMonths = interval;
    r.channelName = name;
    store.Add(r);
  };
  // A-1: a passed zero, a later passed span, then a failed step.
  step("2026-02-27T10:00:00+03:00", "A", 1, true, 6);
  // In UTC this is already 03:30 on 1 September. The due list must use the date as written with
  // its offset, 31 August.
  step("2026-08-31T23:30:00-04:00", "A", 1, true, 6);  // the 31st where it was taken
  // A failed step does not move the date of the last calibration, but as the channel's newest
  // record it does supply the channel name, "CH4-new".
  step("2026-09-10T10:00:00+03:00", "A", 1, false, 6, "CH4-new");
  // A-2: only failed steps, the newest setting the tag's interval to 3.
  step("2026-09-11T10:00:00+03:00", "A", 2, false, 3, "Окс");
  // B-1: passed long ago on a 12-month interval.
  step("2024-01-15T10:00:00+03:00", "B", 1, true, 12);
  // C-1: nothing but a row left unfinished: no entry.
  store.Begin(FailedZero("2026-09-12T10:00:00+03:00", "C", 1));

  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  const auto date = [](int y, unsigned m, unsigned d) {
    return std::chrono::year_month_day{year{y}, month{m}, day{d}};
  };
  // The order matters too, since whole vectors are compared: the channel that never passed comes
  // first, then the earliest due date. For A-1, three months from 31 August would be 31 November,
  // which does not exist, so the due date falls back to the month's last day, the 30th.
  const std::vector<DueEntry> expected = {
      {"A", 2, "Окс", std::nullopt, 3, std::nullopt},
      {"B", 1, "CH4", date(2024, 1, 15), 12, date(2025, 1, 15)},
      // The interval is the tag's, set by its newest record (on channel 2).
      {"A", 1, "CH4-new", date(2026, 8, 31), 3, date(2026, 11, 30)},
  };
  EXPECT_EQ(store.DueList(), expected);
}

TEST_F(RecordStoreTest, ChangesShowAWriteByThisStoreOrAnotherOnTheFile) {
  const fs::path path = dir_ / "calibrations.sqlite";
  RecordStore reader(path);
  const StoreChanges before = reader.Changes();
  // Asking twice with no write between must give equal values, otherwise the inequalities below
  // would prove nothing.
  EXPECT_EQ(reader.Changes(), before);
  // A temporary store, so a second connection to the same file, closed again at the end of the
  // statement.
  RecordStore(path).Add(FailedZero("2026-12-15T10:00:00+03:00", "A", 1));
  const StoreChanges afterOther = reader.Changes();
  EXPECT_NE(afterOther, before);
  EXPECT_EQ(reader.Changes(), afterOther);
  // The store's own write has to show as well, not just one made through another connection.
  reader.Add(FailedZero("2026-12-15T10:05:00+03:00", "A", 1));
  EXPECT_NE(reader.Changes(), afterOther);
}

TEST_F(RecordStoreTest, RefusesFilesNotItsOwnAndLeavesThemAsTheyWere) {
  fs::create_directories(dir_);
  // One file to be refused, made either by running sql or by writing contents as they are, and a
  // piece of text the refusal must contain.
  struct Case {
    const char* name;
    std::string sql;       // makes an SQLite file, when given
    std::string contents;  // else the file's bytes
    std::string reasonHas;
  };
  // Taken from kSchemaVersion, so the case one version ahead stays one ahead when the schema moves
  // on.
  const std::string kKnown = std::to_string(RecordStore::kSchemaVersion);
  const std::string kOneNewer = std::to_string(RecordStore::kSchemaVersion + 1);
  // In the binary case the literal is split after \x7f because the E would otherwise be read as
  // another hex digit, and the length 16 is given because the text would end at its first zero
  // byte. The two newer-schema cases start from the first schema's script, which sets the
  // application id, and then override its user_version, so the version is the sole ground for
  // refusal.
  const Case cases[] = {
      {"Text", "", "время,канал\r\n2026-12-15T10:04:05+03:00,1\r\n", "file is not a database"},
      {"Binary", "",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                   16) +
           std::string(4096, '\x55'),
       "file is not a database"},
      {"AnotherProgramsDatabase",
       "CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('x');", "",
       "another program's database"},
      {"NewerSchemaByOne",
       std::string(kSchemaVersion1) + "PRAGMA user_version = " + kOneNewer + ";", "",
       "written by a newer program (schema version " + kOneNewer + ", this one knows " + kKnown +
           ")"},
      {"FarNewerSchema", std::string(kSchemaVersion1) + "PRAGMA user_version = 70;", "",
       "written by a newer program (schema version 70, this one knows " + kKnown + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / (std::string(c.name) + ".sqlite");
    if (!c.sql.empty()) {
      RunSql(path, c.sql);
    } else {
      // The temporary stream is closed at the end of this statement, so the bytes are in the file
      // before ReadWhole takes its copy.
      std::ofstream(path, std::ios::binary) << c.contents;
    }
    const std::string before = ReadWhole(path);
    // Both ways of opening must refuse with the same reason. The bytes are compared after each
    // attempt, so a change is pinned to the access that made it.
    for (const RecordAccess access : {RecordAccess::kWrite, RecordAccess::kRead}) {
      try {
        RecordStore store(path, access);
        ADD_FAILURE() << "opened";
      } catch (const RecordStoreError& e) {
        // The message must name the file as well as the reason.
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reasonHas), std::string::npos) << e.what();
      }
      EXPECT_EQ(ReadWhole(path), before);
      // A journal beside the file would mean that a write transaction had been started on a file
      // that is not ours.
      EXPECT_FALSE(fs::exists(path.string() + "-journal"));
    }
  }
}

// A store that cannot take a step's record is refused for writing when it is
// opened, before a command could go; it is still read.
TEST_F(RecordStoreTest, AStoreThatCannotBeWrittenIsRefusedForWritingAndStillRead) {
  struct Case {
    const char* name;
    fs::perms file;
    fs::perms folder;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
  // The execute bits allow passing through the folder to the file. Without them reading would fail
  // as well, and the second half of the test could not hold.
  const fs::perms readOnlyFolder = readOnly | fs::perms::owner_exec | fs::perms::group_exec;
  // In the second case the file itself is writable, but SQLite has to create its journal beside it
  // to commit, and the folder does not allow that.
  const Case cases[] = {
      {"ReadOnlyFile", readOnly, fs::perms::owner_all},
      {"ReadOnlyFolder", fs::perms::owner_read | fs::perms::owner_write, readOnlyFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name;
    const fs::path path = folder / "calibrations.sqlite";
    {
      // The store is filled and closed while the permissions are still the usual ones, so a good
      // file is there to be refused and then read.
      RecordStore store(path);
      store.Add(SpanRecord("2026-12-15T10:04:05+03:00", "kept", 1));
    }
    const std::string before = ReadWhole(path);
    fs::permissions(path, c.file);
    fs::permissions(folder, c.folder);
    {
      const test::PermissionChecks checked;
      try {
        RecordStore store(path, RecordAccess::kWrite);
        ADD_FAILURE() << "opened for writing";
      } catch (const RecordStoreError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string() + ": cannot be written: "),
                  std::string::npos)
            << e.what();
      }
      RecordStore reader(path, RecordAccess::kRead);
      ASSERT_EQ(reader.List().size(), 1u);
      EXPECT_EQ(reader.List()[0].tag, "kept");
    }
    // Given back before the iteration ends: files cannot be deleted from a read-only folder, so
    // TearDown would fail to clean up.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadWhole(path), before);
    EXPECT_FALSE(fs::exists(path.string() + "-journal"));
  }
}

TEST_F(RecordStoreTest, ReadingAMissingFileIsRefusedAndCreatesNothing) {
  const fs::path path = dir_ / "missing" / "calibrations.sqlite";
  try {
    RecordStore store(path, RecordAccess::kRead);
    ADD_FAILURE() << "opened";
  } catch (const RecordStoreError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string() + ": no such file"), std::string::npos)
        << e.what();
  }
  // Opening for writing creates missing folders; opening for reading must not, so even the parent
  // folder stays absent.
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

// A step's row is written before its command: as it is left by a program
// that ended there, then completed, then once more when the point is put
// back. A row whose command never went is taken back.
TEST_F(RecordStoreTest, ARowWrittenAheadReadsUnfinishedUntilCompleted) {
  RecordStore store(dir_ / "calibrations.sqlite");
  CalibrationRecord step = SpanRecord("2026-12-15T10:04:05+03:00", "A", 1);
  // Before the command goes neither the new point nor the reading after it exists, so the row is
  // begun without them.
  step.pointAfter.reset();
  step.asLeft.reset();
  // The step handed over still says passed. The row must not: Begin stores it as unfinished and
  // not passed, which is what the expected record below spells out.
  step.id = store.Begin(step);

  CalibrationRecord ahead = step;
  ahead.finished = false;
  ahead.passed = false;
  ahead.reason.clear();
  ASSERT_EQ(store.List().size(), 1u);
  EXPECT_EQ(store.List()[0], ahead);
  // What was measured before the command is already kept, so it survives a program that ends at
  // this point.
  EXPECT_EQ(store.List()[0].asFound, 2.31);
  EXPECT_STREQ(ResultText(store.List()[0]), "прервано после команды: итог неизвестен");
  EXPECT_FALSE(store.Sensitivities("A", 1, "value").first) << "an unfinished row counts as passed";

  // Completed with a failure and a new point, so the row has to take the final outcome, the reason
  // and the point all at once.
  step.passed = false;
  step.reason = "недостаточный диапазон";
  step.pointAfter = 640;
  store.Complete(step);
  EXPECT_EQ(store.List()[0], step);
  // Complete works on a finished row too: the same row is updated a second time, and no other row
  // is added.
  step.restored = true;
  store.Complete(step);
  EXPECT_EQ(store.List()[0], step);
  // Withdraw on a finished row does nothing and does not throw, so a recorded outcome cannot be
  // lost this way.
  store.Withdraw(step.id);
  EXPECT_EQ(store.List().size(), 1u) << "a finished row was taken back";

  CalibrationRecord dropped = FailedZero("2026-12-15T10:10:00+03:00", "A", 1);
  dropped.id = store.Begin(dropped);
  store.Withdraw(dropped.id);
  EXPECT_EQ(store.List().size(), 1u);
  // The withdrawn row is gone, and completing it throws instead of quietly updating nothing.
  EXPECT_THROW(store.Complete(dropped), RecordStoreError);
}

TEST_F(RecordStoreTest, AnEmptyFileBecomesAStore) {
  fs::create_directories(dir_);
  const fs::path path = dir_ / "calibrations.sqlite";
  // Leaves a file of zero bytes, which SQLite takes for an empty database. It carries no mark of
  // this program, yet it must not be refused as another program's.
  std::ofstream(path, std::ios::binary).close();
  RecordStore store(path);
  store.Add(FailedZero("2026-12-15T10:04:05+03:00", "A", 1));
  EXPECT_EQ(store.List().size(), 1u);
}

// Each child process adds its records through a store of its own.
pid_t StartWriter(const fs::path& path, const std::string& tag, int records) {
  // The parent returns at once with the child's id. The child never returns into the test: it
  // leaves by _exit, which skips the exit handlers and the fixture's TearDown, so it cannot delete
  // the folder the parent still uses.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    // Opened after the fork, because an SQLite connection must not be carried over into a child
    // process.
    RecordStore store(path);
    for (int i = 0; i < records; ++i) {
      store.Add(SpanRecord("2026-12-15T10:00:00+03:00", tag + std::to_string(i), 1));
    }
  } catch (...) {
    // An exception cannot cross to the parent, so it is turned into an exit status that the test
    // checks for 0.
    status = 1;
  }
  ::_exit(status);
}

int ExitStatusOf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 stands for a child that did not exit by itself, for example one ended by a signal, and so
  // never passes for the expected 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RecordStoreTest, TwoProgramsCreatingAndWritingAtOnceLoseNothing) {
  const fs::path path = dir_ / "calibrations.sqlite";
  constexpr int kEach = 60;
  // Both start on a missing file, so both race to create the schema too.
  const pid_t first = StartWriter(path, "first-", kEach);
  const pid_t second = StartWriter(path, "second-", kEach);
  EXPECT_EQ(ExitStatusOf(first), 0);
  EXPECT_EQ(ExitStatusOf(second), 0);

  RecordStore store(path);
  EXPECT_EQ(store.List({.tag = "first-0"}).size(), 1u);
  const auto records = store.List();
  // Two writers with 60 records each: 120 rows, none lost to a lock held by the other.
  ASSERT_EQ(records.size(), 2u * kEach);
  for (const CalibrationRecord& r : records) {
    // The two writers' rows can interleave in any way, so tag and id are taken from the row
    // itself. The rest must match in full, which would show a row damaged by the concurrent
    // writes.
    CalibrationRecord expected = SpanRecord("2026-12-15T10:00:00+03:00", r.tag, 1);
    expected.id = r.id;
    EXPECT_EQ(r, expected);
  }
}

TEST_F(RecordStoreTest, AWriterKilledInTheMiddleOfATransactionLeavesTheFileReadable) {
  const fs::path path = dir_ / "calibrations.sqlite";
  {
    RecordStore store(path);
    store.Add(SpanRecord("2026-12-15T10:00:00+03:00", "kept", 1));
  }
  // Carries one byte from the child to the parent, sent once the insert has run, so the parent
  // kills it in mid-transaction and not before.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    // A tiny page cache makes SQLite write the changed pages into the file
    // itself long before the commit, with only the journal to undo them.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // There is no COMMIT. Each of the 2000 rows has a note of 400 characters, the hex of 200
    // random bytes, so the notes alone come to 800,000 bytes, far more than the tiny cache can
    // hold back.
    sqlite3_exec(db,
                 "PRAGMA cache_size = 1; BEGIN IMMEDIATE; "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO calibrations (time, tag, channel, channel_name, channel_type, kind, "
                 "gas_concentration, gas_lot, gas_expires, technician, steadiness_band, "
                 "steadiness_window_ms, steadiness_drift, tolerance, passed, reason, "
                 "sensitivity_grade, program, version, note) "
                 "SELECT '2026-12-15T11:00:00+03:00', 'lost', 1, 'CH4', 1, 'zero', 0, '', '', '', "
                 "0.1, 15000, 0, 0.1, 1, '', '', 'zorit', '1', hex(randomblob(200)) FROM n;",
                 nullptr, nullptr, nullptr);
    const char mark = 'x';
    (void)!::write(ready[1], &mark, 1);
    // Keeps the process, and with it the open transaction, alive until the signal arrives.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // The parent has just closed its own copy of the write end. If the child dies early, the read
  // then returns 0 and the assertion fails, where otherwise it would wait forever.
  char mark = 0;
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);
  ::close(ready[0]);
  // The transaction is open and its pages are in the file.
  EXPECT_TRUE(fs::exists(path.string() + "-journal"));
  EXPECT_GT(fs::file_size(path), 200'000u);
  ::kill(writer, SIGKILL);
  // SIGKILL leaves the child no chance to roll back. Waiting for its end makes sure its file locks
  // are gone before the store opens the file.
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // SQLite finds the journal left behind and uses it to undo the half-written pages, so the "lost"
  // rows are gone and the one committed record remains.
  RecordStore store(path);
  const auto records = store.List();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, "kept");
  store.Add(SpanRecord("2026-12-15T12:00:00+03:00", "after", 1));
  EXPECT_EQ(store.List().size(), 2u);

  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* check = nullptr;
  // Looks at the file's structure as a whole, which reading the records alone would not cover. A
  // sound database answers with a single row, "ok".
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

// --- Where the records live -------------------------------------------------

class EnvironmentVariable {
 public:
  // Sets the variable for the lifetime of the object. A null value removes the variable, while ""
  // sets it to empty; the cases below need both. The old value is copied before the change,
  // because the pointer from getenv need not survive a setenv.
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was not set before is removed again and not left empty.
  ~EnvironmentVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not a copy: the name has to outlive the object, as the string literals used below do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultRecordsPath, TheVariableThenTheDataHomeThenTheHome) {
  struct Case {
    const char* records;
    const char* dataHome;
    const char* home;
    const char* path;  // nothing: refused
  };
  // An empty ZORIT_RECORDS counts as not set, and a relative XDG_DATA_HOME is passed over in
  // favour of HOME. With none of the three there is no path to give, so the call throws.
  const Case cases[] = {
      {"/srv/cal.sqlite", "/data", "/home/t", "/srv/cal.sqlite"},
      {nullptr, "/data", "/home/t", "/data/zorit/calibrations.sqlite"},
      {"", "/data", "/home/t", "/data/zorit/calibrations.sqlite"},
      {nullptr, nullptr, "/home/t", "/home/t/.local/share/zorit/calibrations.sqlite"},
      {nullptr, "relative/data", "/home/t", "/home/t/.local/share/zorit/calibrations.sqlite"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A null pointer cannot go into a std::string, so a missing variable is shown as "-".
    SCOPED_TRACE(std::string(c.records ? c.records : "-") + " " + (c.dataHome ? c.dataHome : "-") +
                 " " + (c.home ? c.home : "-"));
    // All three are set in every case, so the surroundings the tests run in have no say. They are
    // put back at the end of each iteration, before the next case sets its own.
    EnvironmentVariable records("ZORIT_RECORDS", c.records);
    EnvironmentVariable dataHome("XDG_DATA_HOME", c.dataHome);
    EnvironmentVariable home("HOME", c.home);
    if (c.path) {
      EXPECT_EQ(DefaultRecordsPath(), fs::path(c.path));
    } else {
      EXPECT_THROW(DefaultRecordsPath(), RecordStoreError);
    }
  }
}

}  // namespace
}  // namespace zorit
