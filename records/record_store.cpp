#include "records/record_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace zorit {
namespace {

// Marks the file as this program's, so another program's database is never
// taken for an empty store and written into ("ZRC1").
constexpr int kApplicationId = 0x5A524331;

// Each step takes the schema from the version before it to its own; a new
// file runs them all, an older one the rest. Version 1 is the first schema
// that shipped; never change a step once released, add one.
constexpr std::array<std::string_view, RecordStore::kSchemaVersion> kMigrations = {
    // 1
    R"sql(
CREATE TABLE calibrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time TEXT NOT NULL,
  tag TEXT NOT NULL,
  channel INTEGER NOT NULL CHECK (channel IN (1, 2)),
  channel_name TEXT NOT NULL,
  channel_type INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('zero', 'value', 'value2')),
  gas_concentration REAL NOT NULL,
  parameter_concentration REAL,
  gas_lot TEXT NOT NULL,
  gas_expires TEXT NOT NULL,
  technician TEXT NOT NULL,
  steadiness_band REAL NOT NULL,
  steadiness_window_ms INTEGER NOT NULL,
  steadiness_drift REAL NOT NULL,
  as_found REAL,
  point_before INTEGER,
  point_after INTEGER,
  as_left REAL,
  tolerance REAL NOT NULL,
  passed INTEGER NOT NULL,
  reason TEXT NOT NULL,
  sensitivity REAL,
  sensitivity_vs_first REAL,
  sensitivity_vs_previous REAL,
  sensitivity_grade TEXT NOT NULL,
  program TEXT NOT NULL,
  version TEXT NOT NULL,
  note TEXT NOT NULL
);
CREATE INDEX calibrations_by_channel ON calibrations (tag, channel);
)sql",
    // 2: what the technician chose to go without, and the point put back.
    R"sql(
ALTER TABLE calibrations ADD COLUMN steadiness_overridden INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN span_without_zero_confirmed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN restored INTEGER NOT NULL DEFAULT 0;
)sql",
    // 3: rows written ahead of their command; every earlier row was whole.
    R"sql(
ALTER TABLE calibrations ADD COLUMN finished INTEGER NOT NULL DEFAULT 1;
)sql",
    // 4: the guide session, the tag's interval, a cylinder stated to have no
    // lot, a command confirmed with the reading off the gas; and the
    // certificates issued. An earlier row was a step on its own, on the
    // default interval, with nothing confirmed. A certificate's number is
    // never given twice, even once its rows are gone: AUTOINCREMENT.
    R"sql(
ALTER TABLE calibrations ADD COLUMN session TEXT NOT NULL DEFAULT '';
ALTER TABLE calibrations ADD COLUMN interval_months INTEGER NOT NULL DEFAULT 6;
ALTER TABLE calibrations ADD COLUMN gas_lot_none INTEGER NOT NULL DEFAULT 0;
ALTER TABLE calibrations ADD COLUMN gas_fit_overridden INTEGER NOT NULL DEFAULT 0;
CREATE TABLE certificates (
  number INTEGER PRIMARY KEY AUTOINCREMENT,
  issued_at TEXT NOT NULL
);
CREATE TABLE certificate_records (
  certificate INTEGER NOT NULL REFERENCES certificates (number),
  record INTEGER NOT NULL REFERENCES calibrations (id),
  PRIMARY KEY (certificate, record)
);
CREATE INDEX certificate_records_by_record ON certificate_records (record);
)sql",
    // 5: the bump tests, a table of their own: nothing is calibrated by one,
    // and its curve is kept with it.
    R"sql(
CREATE TABLE bump_tests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time TEXT NOT NULL,
  tag TEXT NOT NULL,
  channel INTEGER NOT NULL CHECK (channel IN (1, 2)),
  channel_name TEXT NOT NULL,
  channel_type INTEGER NOT NULL,
  technician TEXT NOT NULL,
  gas_concentration REAL NOT NULL,
  gas_lot TEXT NOT NULL,
  gas_lot_none INTEGER NOT NULL,
  gas_expires TEXT NOT NULL,
  reach_share REAL NOT NULL,
  alarm_threshold REAL,
  time_limit_ms INTEGER NOT NULL,
  recovery_limit_ms INTEGER NOT NULL,
  baseline REAL NOT NULL,
  baseline_band REAL NOT NULL,
  peak REAL,
  t50_s REAL,
  t90_s REAL,
  alarm_s REAL,
  recovery_s REAL,
  result TEXT NOT NULL CHECK (result IN ('passed', 'failed', 'interrupted')),
  reason TEXT NOT NULL,
  finished INTEGER NOT NULL,
  curve BLOB NOT NULL,
  interval_days INTEGER NOT NULL,
  program TEXT NOT NULL,
  version TEXT NOT NULL
);
CREATE INDEX bump_tests_by_channel ON bump_tests (tag, channel);
)sql",
    // 6: when the gas came off, for the curve's picture
    R"sql(
ALTER TABLE bump_tests ADD COLUMN removed_at_ms INTEGER;
)sql",
    // 7: the unit of a bump test's gas, unknown for an earlier test; and the
    // bump tests a certificate covers. Their certificates take their numbers
    // from the one table of certificates, so a number names one protocol of
    // either kind.
    R"sql(
ALTER TABLE bump_tests ADD COLUMN gas_unit TEXT NOT NULL DEFAULT '';
CREATE TABLE certificate_bumps (
  certificate INTEGER NOT NULL REFERENCES certificates (number),
  bump INTEGER NOT NULL REFERENCES bump_tests (id),
  PRIMARY KEY (certificate, bump)
);
CREATE INDEX certificate_bumps_by_bump ON certificate_bumps (bump);
)sql",
};

// The columns in the order Bind and Read use them.
constexpr std::string_view kColumns =
    "time, tag, channel, channel_name, channel_type, kind, gas_concentration, "
    "parameter_concentration, gas_lot, gas_expires, technician, steadiness_band, "
    "steadiness_window_ms, steadiness_drift, steadiness_overridden, span_without_zero_confirmed, "
    "as_found, point_before, point_after, as_left, tolerance, passed, reason, finished, restored, "
    "sensitivity, sensitivity_vs_first, sensitivity_vs_previous, sensitivity_grade, session, "
    "interval_months, gas_lot_none, gas_fit_overridden, program, version, note";
constexpr int kColumnCount = 36;

// The bump tests' columns in the order BindBump and ReadBump use them.
constexpr std::string_view kBumpColumns =
    "time, tag, channel, channel_name, channel_type, technician, gas_concentration, gas_unit, "
    "gas_lot, gas_lot_none, gas_expires, reach_share, alarm_threshold, time_limit_ms, "
    "recovery_limit_ms, baseline, baseline_band, peak, t50_s, t90_s, alarm_s, recovery_s, result, "
    "reason, finished, curve, interval_days, program, version, removed_at_ms";
constexpr int kBumpColumnCount = 30;

// Newest first; the offset in the text makes times of different offsets
// compare as the moments they are.
constexpr std::string_view kNewestFirst = " ORDER BY julianday(time) DESC, id DESC";
constexpr std::string_view kOldestFirst = " ORDER BY julianday(time) ASC, id ASC";

// SQLite's reason for the last failure, said as one of writing when it is one.
std::string Reason(sqlite3* db) {
  const std::string reason = sqlite3_errmsg(db);
  switch (sqlite3_extended_errcode(db) & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "cannot be written: " + reason;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
      // The journal of a write is a new file beside the store.
      return "cannot be written: " + reason + " (its folder must take new files too)";
    default:
      return reason;
  }
}

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql, const std::filesystem::path& path) : path_(path) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
      throw RecordStoreError(path.string() + ": " + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True while a row is there to read.
  bool Step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    throw RecordStoreError(path_.string() + ": " + Reason(sqlite3_db_handle(statement_)));
  }

  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  void Bind(int index, int value) { sqlite3_bind_int(statement_, index, value); }
  void Bind(int index, bool value) { sqlite3_bind_int(statement_, index, value ? 1 : 0); }
  void Bind(int index, double value) { sqlite3_bind_double(statement_, index, value); }
  void Bind(int index, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob still is one, not NULL: the column takes no NULL.
    static const std::uint8_t kNone = 0;
    sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNone : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  template <class T>
  void Bind(int index, const std::optional<T>& value) {
    if (value) {
      Bind(index, *value);
    } else {
      sqlite3_bind_null(statement_, index);
    }
  }

  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::vector<std::uint8_t> Blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  double Real(int column) const { return sqlite3_column_double(statement_, column); }
  std::optional<double> OptionalReal(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<double>(Real(column));
  }
  std::optional<int> OptionalInt(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<int>(static_cast<int>(Int(column)));
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  const std::filesystem::path& path_;
};

void BindRecord(Statement& statement, const CalibrationRecord& r) {
  int i = 0;
  statement.Bind(++i, r.time);
  statement.Bind(++i, r.tag);
  statement.Bind(++i, r.channel);
  statement.Bind(++i, r.channelName);
  statement.Bind(++i, r.channelType);
  statement.Bind(++i, r.kind);
  statement.Bind(++i, r.gasConcentration);
  statement.Bind(++i, r.parameterConcentration);
  statement.Bind(++i, r.gasLot);
  statement.Bind(++i, r.gasExpires);
  statement.Bind(++i, r.technician);
  statement.Bind(++i, r.steadinessBand);
  statement.Bind(++i, r.steadinessWindowMs);
  statement.Bind(++i, r.steadinessDrift);
  statement.Bind(++i, r.steadinessOverridden);
  statement.Bind(++i, r.spanWithoutZeroConfirmed);
  statement.Bind(++i, r.asFound);
  statement.Bind(++i, r.pointBefore);
  statement.Bind(++i, r.pointAfter);
  statement.Bind(++i, r.asLeft);
  statement.Bind(++i, r.tolerance);
  statement.Bind(++i, r.passed);
  statement.Bind(++i, r.reason);
  statement.Bind(++i, r.finished);
  statement.Bind(++i, r.restored);
  statement.Bind(++i, r.sensitivity);
  statement.Bind(++i, r.sensitivityVsFirst);
  statement.Bind(++i, r.sensitivityVsPrevious);
  statement.Bind(++i, r.sensitivityGrade);
  statement.Bind(++i, r.session);
  statement.Bind(++i, r.intervalMonths);
  statement.Bind(++i, r.gasLotNone);
  statement.Bind(++i, r.gasFitOverridden);
  statement.Bind(++i, r.program);
  statement.Bind(++i, r.version);
  statement.Bind(++i, r.note);
}

// A row selected as "id, " followed by kColumns.
CalibrationRecord ReadRecord(const Statement& s) {
  CalibrationRecord r;
  int i = 0;
  r.id = s.Int(i++);
  r.time = s.Text(i++);
  r.tag = s.Text(i++);
  r.channel = static_cast<int>(s.Int(i++));
  r.channelName = s.Text(i++);
  r.channelType = static_cast<int>(s.Int(i++));
  r.kind = s.Text(i++);
  r.gasConcentration = s.Real(i++);
  r.parameterConcentration = s.OptionalReal(i++);
  r.gasLot = s.Text(i++);
  r.gasExpires = s.Text(i++);
  r.technician = s.Text(i++);
  r.steadinessBand = s.Real(i++);
  r.steadinessWindowMs = s.Int(i++);
  r.steadinessDrift = s.Real(i++);
  r.steadinessOverridden = s.Int(i++) != 0;
  r.spanWithoutZeroConfirmed = s.Int(i++) != 0;
  r.asFound = s.OptionalReal(i++);
  r.pointBefore = s.OptionalInt(i++);
  r.pointAfter = s.OptionalInt(i++);
  r.asLeft = s.OptionalReal(i++);
  r.tolerance = s.Real(i++);
  r.passed = s.Int(i++) != 0;
  r.reason = s.Text(i++);
  r.finished = s.Int(i++) != 0;
  r.restored = s.Int(i++) != 0;
  r.sensitivity = s.OptionalReal(i++);
  r.sensitivityVsFirst = s.OptionalReal(i++);
  r.sensitivityVsPrevious = s.OptionalReal(i++);
  r.sensitivityGrade = s.Text(i++);
  r.session = s.Text(i++);
  r.intervalMonths = static_cast<int>(s.Int(i++));
  r.gasLotNone = s.Int(i++) != 0;
  r.gasFitOverridden = s.Int(i++) != 0;
  r.program = s.Text(i++);
  r.version = s.Text(i++);
  r.note = s.Text(i++);
  return r;
}

void BindBump(Statement& statement, const BumpRecord& r) {
  int i = 0;
  statement.Bind(++i, r.time);
  statement.Bind(++i, r.tag);
  statement.Bind(++i, r.channel);
  statement.Bind(++i, r.channelName);
  statement.Bind(++i, r.channelType);
  statement.Bind(++i, r.technician);
  statement.Bind(++i, r.gasConcentration);
  statement.Bind(++i, r.gasUnit);
  statement.Bind(++i, r.gasLot);
  statement.Bind(++i, r.gasLotNone);
  statement.Bind(++i, r.gasExpires);
  statement.Bind(++i, r.reachShare);
  statement.Bind(++i, r.alarmThreshold);
  statement.Bind(++i, r.timeLimitMs);
  statement.Bind(++i, r.recoveryLimitMs);
  statement.Bind(++i, r.baseline);
  statement.Bind(++i, r.baselineBand);
  statement.Bind(++i, r.peak);
  statement.Bind(++i, r.t50);
  statement.Bind(++i, r.t90);
  statement.Bind(++i, r.alarm);
  statement.Bind(++i, r.recovery);
  statement.Bind(++i, r.result);
  statement.Bind(++i, r.reason);
  statement.Bind(++i, r.finished);
  statement.Bind(++i, EncodeBumpCurve(r.curve));
  statement.Bind(++i, r.intervalDays);
  statement.Bind(++i, r.program);
  statement.Bind(++i, r.version);
  statement.Bind(++i, r.removedAtMs);
}

// A row selected as "id, " followed by kBumpColumns.
BumpRecord ReadBump(const Statement& s, const std::filesystem::path& path) {
  BumpRecord r;
  int i = 0;
  r.id = s.Int(i++);
  r.time = s.Text(i++);
  r.tag = s.Text(i++);
  r.channel = static_cast<int>(s.Int(i++));
  r.channelName = s.Text(i++);
  r.channelType = static_cast<int>(s.Int(i++));
  r.technician = s.Text(i++);
  r.gasConcentration = s.Real(i++);
  r.gasUnit = s.Text(i++);
  r.gasLot = s.Text(i++);
  r.gasLotNone = s.Int(i++) != 0;
  r.gasExpires = s.Text(i++);
  r.reachShare = s.Real(i++);
  r.alarmThreshold = s.OptionalReal(i++);
  r.timeLimitMs = s.Int(i++);
  r.recoveryLimitMs = s.Int(i++);
  r.baseline = s.Real(i++);
  r.baselineBand = s.Real(i++);
  r.peak = s.OptionalReal(i++);
  r.t50 = s.OptionalReal(i++);
  r.t90 = s.OptionalReal(i++);
  r.alarm = s.OptionalReal(i++);
  r.recovery = s.OptionalReal(i++);
  r.result = s.Text(i++);
  r.reason = s.Text(i++);
  r.finished = s.Int(i++) != 0;
  try {
    r.curve = DecodeBumpCurve(s.Blob(i++));
  } catch (const std::runtime_error& e) {
    throw RecordStoreError(path.string() + ": bump test " + std::to_string(r.id) + ": " + e.what());
  }
  r.intervalDays = static_cast<int>(s.Int(i++));
  r.program = s.Text(i++);
  r.version = s.Text(i++);
  if (!s.IsNull(i)) r.removedAtMs = s.Int(i);
  return r;
}

// The rows a filter lets through: its tag bound as ?1, its channel as ?2.
std::string FilterWhere(const RecordFilter& filter) {
  std::string where = " WHERE 1";
  if (filter.tag) where += " AND tag = ?1";
  if (filter.channel) where += " AND channel = ?2";
  return where;
}

void BindFilter(Statement& statement, const RecordFilter& filter) {
  if (filter.tag) statement.Bind(1, *filter.tag);
  if (filter.channel) statement.Bind(2, *filter.channel);
}

std::string SelectRecords(std::string_view where) {
  return "SELECT id, " + std::string(kColumns) + " FROM calibrations" + std::string(where);
}

// "?1, ?2, …" for count columns, in the order they are named.
std::string Placeholders(int count) {
  std::string placeholders = "?1";
  for (int i = 2; i <= count; ++i) placeholders += ", ?" + std::to_string(i);
  return placeholders;
}

// A row of a table's columns written anew, or written over the row whose
// id is bound after them.
std::string InsertSql(std::string_view table, std::string_view columns, int count) {
  return "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ") VALUES (" +
         Placeholders(count) + ")";
}

std::string UpdateByIdSql(std::string_view table, std::string_view columns, int count) {
  return "UPDATE " + std::string(table) + " SET (" + std::string(columns) + ") = (" +
         Placeholders(count) + ") WHERE id = ?" + std::to_string(count + 1);
}

}  // namespace

RecordStore::RecordStore(const std::filesystem::path& path, RecordAccess access) : path_(path) {
  Open(access);
  try {
    Prepare(access);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

RecordStore::~RecordStore() {
  sqlite3_close(db_);
}

void RecordStore::Open(RecordAccess access) {
  int flags = SQLITE_OPEN_READWRITE;
  if (access == RecordAccess::kWrite) {
    flags |= SQLITE_OPEN_CREATE;
    if (path_.has_parent_path()) {
      std::error_code error;
      std::filesystem::create_directories(path_.parent_path(), error);
      if (error) {
        throw RecordStoreError(path_.string() + ": cannot create its folder: " + error.message());
      }
    }
  } else {
    // Reading never creates the file: a mistyped name must not pass for an
    // empty history.
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
      throw RecordStoreError(
          path_.string() + ": " +
          (error ? error.message() : "no such file: nothing was recorded there"));
    }
  }
  // SQLite takes UTF-8 names on every platform. A file that cannot be
  // written is opened for reading alone; writing it then fails.
  const std::u8string name = path_.u8string();
  const int opened =
      sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db_, flags, nullptr);
  if (opened != SQLITE_OK) {
    const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
    sqlite3_close(db_);
    db_ = nullptr;
    throw RecordStoreError(path_.string() + ": " + reason);
  }
}

void RecordStore::Execute(std::string_view sql) {
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw RecordStoreError(path_.string() + ": " + Reason(db_));
  }
}

int RecordStore::PragmaInt(std::string_view name) const {
  Statement statement(db_, "PRAGMA " + std::string(name), path_);
  return statement.Step() ? static_cast<int>(statement.Int(0)) : 0;
}

// Nothing is written before the file has shown itself to be a store of ours
// or an empty file: reading its header is what tells SQLite's "file is not a
// database" apart.
void RecordStore::Prepare(RecordAccess access) {
  sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
  if (access == RecordAccess::kRead) {
    int version = 0;
    Execute("BEGIN");
    try {
      version = CheckOwnership();
      Execute("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    if (version == kSchemaVersion) return;
  }
  PrepareForWriting();
}

// The write lock comes first, taken with the busy wait, and the file is
// judged under it: another program creating or migrating the same file at
// the same moment is either done or not begun, never half seen.
void RecordStore::PrepareForWriting() {
  Execute("BEGIN IMMEDIATE");
  try {
    const int version = CheckOwnership();
    for (int step = version; step < kSchemaVersion; ++step) {
      Execute(kMigrations[static_cast<std::size_t>(step)]);
    }
    // Written even when they hold these values already: the write that
    // shows the file, and its folder, take a step's record now, before any
    // command goes out. Nothing to change: the write is taken back.
    Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    Execute(version == kSchemaVersion ? "ROLLBACK" : "COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

int RecordStore::CheckOwnership() const {
  const int applicationId = PragmaInt("application_id");
  const int version = PragmaInt("user_version");
  Statement count(db_, "SELECT count(*) FROM sqlite_schema", path_);
  const bool hasObjects = count.Step() && count.Int(0) > 0;
  if (applicationId == 0 && version == 0 && !hasObjects) return 0;  // empty: ours to create
  if (applicationId != kApplicationId) {
    throw RecordStoreError(path_.string() +
                           ": another program's database, not a calibration store");
  }
  if (version > kSchemaVersion) {
    throw RecordStoreError(path_.string() + ": written by a newer program (schema version " +
                           std::to_string(version) + ", this one knows " +
                           std::to_string(kSchemaVersion) + ")");
  }
  return version;
}

namespace {

// A table's columns and how a record of its kind is bound to them.
template <class Record>
struct RowShape {
  std::string_view table;
  std::string_view columns;
  int count;
  void (*bind)(Statement&, const Record&);
};
const RowShape<CalibrationRecord> kCalibrationRows{"calibrations", kColumns, kColumnCount,
                                                   BindRecord};
const RowShape<BumpRecord> kBumpRows{"bump_tests", kBumpColumns, kBumpColumnCount, BindBump};

// The record as a new row; its id.
template <class Record>
std::int64_t InsertRow(sqlite3* db, const std::filesystem::path& path,
                       const RowShape<Record>& shape, const Record& record) {
  Statement insert(db, InsertSql(shape.table, shape.columns, shape.count), path);
  shape.bind(insert, record);
  // One statement is its own transaction; IMMEDIATE would add nothing.
  insert.Step();
  return sqlite3_last_insert_rowid(db);
}

// The record written over the row of its id; false when that row is gone.
template <class Record>
bool WriteOverRow(sqlite3* db, const std::filesystem::path& path, const RowShape<Record>& shape,
                  const Record& record) {
  Statement update(db, UpdateByIdSql(shape.table, shape.columns, shape.count), path);
  shape.bind(update, record);
  update.Bind(shape.count + 1, record.id);
  update.Step();
  return sqlite3_changes(db) == 1;
}

}  // namespace

std::int64_t RecordStore::Add(const CalibrationRecord& record) {
  return InsertRow(db_, path_, kCalibrationRows, record);
}

std::int64_t RecordStore::Begin(const CalibrationRecord& record) {
  CalibrationRecord ahead = record;
  ahead.finished = false;
  ahead.passed = false;
  ahead.reason.clear();
  return Add(ahead);
}

void RecordStore::Complete(const CalibrationRecord& record) {
  CalibrationRecord done = record;
  done.finished = true;
  if (!WriteOverRow(db_, path_, kCalibrationRows, done)) {
    throw RecordStoreError(path_.string() + ": the row of record " + std::to_string(record.id) +
                           ", written before the command, is gone");
  }
}

void RecordStore::Withdraw(std::int64_t id) {
  Statement remove(db_, "DELETE FROM calibrations WHERE id = ?1 AND finished = 0", path_);
  remove.Bind(1, id);
  remove.Step();
}

std::int64_t RecordStore::BeginBump(const BumpRecord& record) {
  BumpRecord ahead = record;
  ahead.finished = false;
  ahead.result = kBumpInterruptedKey;
  return InsertRow(db_, path_, kBumpRows, ahead);
}

void RecordStore::CompleteBump(const BumpRecord& record) {
  BumpRecord done = record;
  done.finished = true;
  if (!WriteOverRow(db_, path_, kBumpRows, done)) {
    throw RecordStoreError(path_.string() + ": the row of bump test " + std::to_string(record.id) +
                           ", written before the gas went on, is gone");
  }
}

std::vector<BumpRecord> RecordStore::ListBumps(const RecordFilter& filter) const {
  Statement select(db_,
                   "SELECT id, " + std::string(kBumpColumns) + " FROM bump_tests" +
                       FilterWhere(filter) + std::string(kNewestFirst),
                   path_);
  BindFilter(select, filter);
  std::vector<BumpRecord> records;
  while (select.Step()) records.push_back(ReadBump(select, path_));
  return records;
}

std::vector<CalibrationRecord> RecordStore::List(const RecordFilter& filter) const {
  Statement select(db_, SelectRecords(FilterWhere(filter) + std::string(kNewestFirst)), path_);
  BindFilter(select, filter);
  std::vector<CalibrationRecord> records;
  while (select.Step()) records.push_back(ReadRecord(select));
  return records;
}

std::optional<CalibrationRecord> RecordStore::Newest(const std::string& tag, int channel) const {
  Statement select(
      db_,
      SelectRecords(" WHERE tag = ?1 AND channel = ?2" + std::string(kNewestFirst) + " LIMIT 1"),
      path_);
  select.Bind(1, tag);
  select.Bind(2, channel);
  if (!select.Step()) return std::nullopt;
  return ReadRecord(select);
}

EarlierSensitivities RecordStore::Sensitivities(const std::string& tag, int channel,
                                                const std::string& kind) const {
  const auto sensitivity = [&](std::string_view order) -> std::optional<double> {
    Statement select(db_,
                     "SELECT sensitivity FROM calibrations WHERE tag = ?1 AND channel = ?2 AND "
                     "kind = ?3 AND passed = 1 AND sensitivity IS NOT NULL" +
                         std::string(order) + " LIMIT 1",
                     path_);
    select.Bind(1, tag);
    select.Bind(2, channel);
    select.Bind(3, kind);
    if (!select.Step()) return std::nullopt;
    return select.Real(0);
  };
  return {sensitivity(kOldestFirst), sensitivity(kNewestFirst)};
}

struct RecordStore::Covered {
  std::string_view table;   // the rows covered
  std::string_view covers;  // which certificate covers which row
  std::string_view column;  // the row's id in covers
  std::string_view noun;    // a row, as the reasons for a refusal name it
};

const RecordStore::Covered RecordStore::kCalibrationsCovered{"calibrations", "certificate_records",
                                                             "record", "record"};
const RecordStore::Covered RecordStore::kBumpsCovered{"bump_tests", "certificate_bumps", "bump",
                                                      "bump test"};

std::int64_t RecordStore::IssueCertificate(const std::vector<std::int64_t>& recordIds,
                                           const std::string& issuedAt) {
  return NumberCertificate(kCalibrationsCovered, recordIds, issuedAt);
}

std::vector<std::int64_t> RecordStore::CertificatesOf(std::int64_t recordId) const {
  return CertificatesCovering(kCalibrationsCovered, recordId);
}

std::int64_t RecordStore::IssueBumpCertificate(const std::vector<std::int64_t>& bumpIds,
                                               const std::string& givenAt) {
  return NumberCertificate(kBumpsCovered, bumpIds, givenAt);
}

std::vector<std::int64_t> RecordStore::CertificatesOfBump(std::int64_t bumpId) const {
  return CertificatesCovering(kBumpsCovered, bumpId);
}

std::int64_t RecordStore::NumberCertificate(const Covered& covered,
                                            const std::vector<std::int64_t>& ids,
                                            const std::string& givenAt) {
  const std::string noun(covered.noun);
  if (ids.empty()) {
    throw RecordStoreError(path_.string() + ": a certificate must cover at least one " + noun);
  }
  // The number and every row it covers are written together or not at
  // all: a number is never left covering nothing, nor half its rows.
  Execute("BEGIN IMMEDIATE");
  try {
    const std::set<std::int64_t> unique(ids.begin(), ids.end());
    for (const std::int64_t id : unique) {
      Statement find(db_, "SELECT finished FROM " + std::string(covered.table) + " WHERE id = ?1",
                     path_);
      find.Bind(1, id);
      if (!find.Step()) {
        throw RecordStoreError(path_.string() + ": no " + noun + " " + std::to_string(id) +
                               " to put on a certificate");
      }
      // A row whose outcome is unknown attests nothing.
      if (find.Int(0) == 0) {
        throw RecordStoreError(path_.string() + ": " + noun + " " + std::to_string(id) +
                               " is unfinished: its outcome is unknown");
      }
    }
    Statement insert(db_, "INSERT INTO certificates (issued_at) VALUES (?1)", path_);
    insert.Bind(1, givenAt);
    insert.Step();
    const std::int64_t number = sqlite3_last_insert_rowid(db_);
    for (const std::int64_t id : unique) {
      Statement cover(db_,
                      "INSERT INTO " + std::string(covered.covers) + " (certificate, " +
                          std::string(covered.column) + ") VALUES (?1, ?2)",
                      path_);
      cover.Bind(1, number);
      cover.Bind(2, id);
      cover.Step();
    }
    Execute("COMMIT");
    return number;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<std::int64_t> RecordStore::CertificatesCovering(const Covered& covered,
                                                            std::int64_t id) const {
  const std::string column(covered.column);
  Statement select(db_,
                   "SELECT certificate FROM " + std::string(covered.covers) + " WHERE " + column +
                       " = ?1 ORDER BY certificate",
                   path_);
  select.Bind(1, id);
  std::vector<std::int64_t> numbers;
  while (select.Step()) numbers.push_back(select.Int(0));
  return numbers;
}

std::vector<DueEntry> RecordStore::DueList() const {
  // Newest first, so the first row met of a channel or a tag is its newest.
  Statement select(db_,
                   "SELECT tag, channel, channel_name, time, passed, finished, interval_months "
                   "FROM calibrations" +
                       std::string(kNewestFirst),
                   path_);
  std::map<std::pair<std::string, int>, DueEntry> entries;
  std::map<std::string, int> intervals;  // by tag
  std::set<std::pair<std::string, int>> finished;
  while (select.Step()) {
    const std::string tag = select.Text(0);
    const int channel = static_cast<int>(select.Int(1));
    const bool passed = select.Int(4) != 0;
    const bool done = select.Int(5) != 0;
    intervals.emplace(tag, static_cast<int>(select.Int(6)));
    const auto key = std::make_pair(tag, channel);
    auto [entry, added] = entries.try_emplace(key);
    if (added) {
      entry->second.tag = tag;
      entry->second.channel = channel;
      entry->second.channelName = select.Text(2);
    }
    if (done) finished.insert(key);
    if (done && passed && !entry->second.lastPassed) {
      entry->second.lastPassed = RecordDate(select.Text(3));
    }
  }
  AddBumpsDue(entries);
  std::vector<DueEntry> list;
  for (auto& [key, entry] : entries) {
    // A channel with nothing but a row left unfinished was never seen
    // through a calibration: nothing is known of it to plan by.
    if (!finished.contains(key)) continue;
    entry.intervalMonths = intervals.at(entry.tag);
    if (entry.lastPassed) entry.nextDue = NextDue(*entry.lastPassed, entry.intervalMonths);
    list.push_back(std::move(entry));
  }
  // The most overdue first: never calibrated, then by the due date.
  std::stable_sort(list.begin(), list.end(), [](const DueEntry& a, const DueEntry& b) {
    if (a.nextDue.has_value() != b.nextDue.has_value()) return !a.nextDue.has_value();
    return a.nextDue && *a.nextDue < *b.nextDue;
  });
  return list;
}

void RecordStore::AddBumpsDue(std::map<std::pair<std::string, int>, DueEntry>& entries) const {
  Statement select(db_,
                   "SELECT tag, channel, time, result, finished, interval_days FROM bump_tests" +
                       std::string(kNewestFirst),
                   path_);
  std::map<std::string, int> intervals;  // by tag, from its newest bump test
  // The channels whose newest test with a verdict was seen: an interrupted
  // test, or one never finished, says nothing of the sensor.
  std::set<std::pair<std::string, int>> judged;
  while (select.Step()) {
    const std::string tag = select.Text(0);
    intervals.emplace(tag, static_cast<int>(select.Int(5)));
    const std::pair<std::string, int> key{tag, static_cast<int>(select.Int(1))};
    const auto entry = entries.find(key);
    if (entry == entries.end()) continue;
    const bool finished = select.Int(4) != 0;
    const bool passed = finished && select.Text(3) == kBumpPassedKey;
    const bool failed = finished && select.Text(3) == kBumpFailedKey;
    if ((passed || failed) && judged.insert(key).second) entry->second.lastBumpFailed = failed;
    if (passed && !entry->second.lastBump) entry->second.lastBump = RecordDate(select.Text(2));
  }
  for (auto& [key, entry] : entries) {
    const auto interval = intervals.find(entry.tag);
    if (interval == intervals.end()) continue;
    entry.bumpIntervalDays = interval->second;
    if (entry.lastBump) entry.bumpDue = NextBumpDue(*entry.lastBump, entry.bumpIntervalDays);
  }
}

StoreChanges RecordStore::Changes() const {
  return {PragmaInt("data_version"), sqlite3_total_changes64(db_)};
}

}  // namespace zorit
