#pragma once
// The calibration records of one user: an SQLite file shared by the panel
// and zorit, one row per calibration step.
//
// The file carries its schema version (PRAGMA user_version). Opened for
// writing, a missing file is created and an older schema brought up to
// date, and the file must take a write there and then: a store that could
// not keep a step's record is refused before any command is sent. Opened
// for reading, the file must exist already.
//
// The check of the file and its creation or migration are one transaction
// that holds the write lock, and a program that waits for another one's
// write waits (up to kBusyTimeout) rather than failing, so two programs
// creating and writing one file at once, or one killed mid-write, leave a
// whole file behind.
//
// A file that is not a calibration store (not SQLite at all, or another
// program's database, or a schema newer than this program knows) is refused
// with RecordStoreError and left untouched.
//
// A step's row is written ahead of its command (Begin) and completed after
// it (Complete): a program killed in between leaves a row that says the
// command went and its outcome is unknown.
//
// One store is one connection: use it from one thread at a time; other
// threads and programs open stores of their own on the same file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/bump_record.h"
#include "records/calibration_record.h"
#include "records/due_dates.h"

struct sqlite3;

namespace zorit {

class RecordStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the store is opened for.
enum class RecordAccess {
  kWrite,  // creates a missing file; refused unless a write can be made now
  kRead,   // the file must exist
};

// Which records (calibrations or bump tests) to list; nothing: all.
struct RecordFilter {
  std::optional<std::string> tag = std::nullopt;
  std::optional<int> channel = std::nullopt;
};

// What tells a reader that the file changed: SQLite's count of commits by
// other connections, and this connection's own changes.
struct StoreChanges {
  std::int64_t others = 0;
  std::int64_t own = 0;
  bool operator==(const StoreChanges&) const = default;
};

class RecordStore {
 public:
  // The schema this program writes. Version 1 lacked the steadiness
  // override, the span-without-zero confirmation and the restore flag;
  // version 2 the mark of a row written ahead of its command; version 3 the
  // guide session, the interval, the lot stated absent, the gas-fit
  // confirmation and the certificates; version 4 the bump tests; version 5
  // the moment a bump test's gas came off; version 6 the unit of a bump
  // test's gas and the certificates of bump tests.
  static constexpr int kSchemaVersion = 7;
  static constexpr std::chrono::milliseconds kBusyTimeout{10000};

  // Opens the store at path; for writing, creating it (and its folder) when
  // missing. Throws RecordStoreError with the path and the reason when it
  // cannot.
  explicit RecordStore(const std::filesystem::path& path,
                       RecordAccess access = RecordAccess::kWrite);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Adds the record (its id is ignored) in a transaction of its own; the id
  // given to it. Throws RecordStoreError when it cannot be written.
  std::int64_t Add(const CalibrationRecord& record);

  // Adds the row of a step about to send its command: the record as known
  // before it, marked unfinished, neither passed nor with a reason. The id
  // given to it, for Complete.
  std::int64_t Begin(const CalibrationRecord& record);
  // Writes the step's record over the row Begin gave record.id, finished.
  // May be called again as more becomes known (a point put back). Throws
  // RecordStoreError when it cannot be written or the row is gone.
  void Complete(const CalibrationRecord& record);
  // Removes the row Begin wrote for a command that was dropped unsent, and
  // never a finished one.
  void Withdraw(std::int64_t id);

  // The records that match, newest first (by time, then by the order added).
  std::vector<CalibrationRecord> List(const RecordFilter& filter = {}) const;

  // The newest record of a device's channel, of any kind, passed or not.
  std::optional<CalibrationRecord> Newest(const std::string& tag, int channel) const;

  // The sensitivities of the channel's first and newest passed calibrations
  // of a kind: what a new one's sensitivity is compared with.
  EarlierSensitivities Sensitivities(const std::string& tag, int channel,
                                     const std::string& kind) const;

  // A new certificate covering these records (finished ones of this store),
  // issued at issuedAt (ISO 8601 local time with its offset): its number,
  // unique in the store and never given again, even after the certificate's
  // records are gone. Throws RecordStoreError, issuing nothing, for no
  // record, a record not there or one unfinished.
  std::int64_t IssueCertificate(const std::vector<std::int64_t>& recordIds,
                                const std::string& issuedAt);
  // The numbers of the certificates that cover the record, oldest first.
  std::vector<std::int64_t> CertificatesOf(std::int64_t recordId) const;

  // A new certificate covering these bump tests, numbered from the same
  // count as the calibrations' (a number names one protocol of either
  // kind), on the same terms: refused for no test, one not there or one
  // unfinished (a run that ended during the exposure: its outcome is
  // unknown). A test finished as interrupted gets one that says so.
  std::int64_t IssueBumpCertificate(const std::vector<std::int64_t>& bumpIds,
                                    const std::string& givenAt);
  // The numbers of the certificates that cover the bump test, oldest first.
  std::vector<std::int64_t> CertificatesOfBump(std::int64_t bumpId) const;

  // A bump test's row, written before the gas goes on: the test as known
  // then, unfinished and "interrupted", so a run killed during the exposure
  // leaves it so. The id given to it, for CompleteBump.
  std::int64_t BeginBump(const BumpRecord& record);
  // Writes the test's record over the row BeginBump gave record.id,
  // finished. Throws RecordStoreError when it cannot be written or the row
  // is gone.
  void CompleteBump(const BumpRecord& record);
  // The bump tests that match, newest first, each with its curve.
  std::vector<BumpRecord> ListBumps(const RecordFilter& filter = {}) const;

  // One entry per device's channel with a finished record: when it last
  // passed a calibration and when it is due next, the most overdue first
  // (never calibrated, then by the due date); with the same for its bump
  // tests beside it. A channel known only by bump tests is not listed.
  std::vector<DueEntry> DueList() const;

  // Changes whenever a write was committed to the file, by this store or
  // any other program: a cheap look, for a reader that follows the file.
  StoreChanges Changes() const;

 private:
  // The rows of one table that certificates cover, and the table that lists
  // which certificate covers which.
  struct Covered;
  static const Covered kCalibrationsCovered;
  static const Covered kBumpsCovered;
  std::int64_t NumberCertificate(const Covered& covered, const std::vector<std::int64_t>& ids,
                                 const std::string& givenAt);
  std::vector<std::int64_t> CertificatesCovering(const Covered& covered, std::int64_t id) const;
  void Open(RecordAccess access);
  // Checks that the file is empty or a store of ours, then creates or
  // migrates the schema; for writing, proves the file takes a write.
  void Prepare(RecordAccess access);
  // The schema version of a file that is empty (0) or a store of a schema
  // this program knows; throws for any other. Run inside a transaction, so
  // that its reads see one state of the file.
  int CheckOwnership() const;
  // Under the write lock: the checks, then the schema brought up to date.
  void PrepareForWriting();
  // The bump tests' dates and intervals put into the calibration's entries.
  void AddBumpsDue(std::map<std::pair<std::string, int>, DueEntry>& entries) const;
  void Execute(std::string_view sql);
  int PragmaInt(std::string_view name) const;

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
};

// Where the records live unless told otherwise: $ZORIT_RECORDS when set;
// else $XDG_DATA_HOME/zorit/calibrations.sqlite, with ~/.local/share when
// XDG_DATA_HOME is unset or not absolute; on Windows the local application
// data folder (%LOCALAPPDATA%\zorit\calibrations.sqlite). Throws
// RecordStoreError when none of these can be found (no home at all).
std::filesystem::path DefaultRecordsPath();

}  // namespace zorit
