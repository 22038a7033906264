#pragma once
// The calibration records of one user: an SQLite file shared by the panel
// and zorit, one row per calibration step.
//
// The file carries its schema version (PRAGMA user_version); opening creates
// a missing file and brings an older schema up to date, in one transaction.
// Every write is a transaction, and a program that waits for another one's
// write waits (up to kBusyTimeout) rather than failing, so two programs
// writing at once, or one killed mid-write, leave a whole file behind.
//
// A file that is not a calibration store (not SQLite at all, or another
// program's database, or a schema newer than this program knows) is refused
// with RecordStoreError and left untouched.
//
// One store is one connection: use it from one thread at a time; other
// threads and programs open stores of their own on the same file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/calibration_record.h"

struct sqlite3;

namespace zorit {

class RecordStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which records to list; nothing: all.
struct RecordFilter {
  std::optional<std::string> tag = std::nullopt;
  std::optional<int> channel = std::nullopt;
};

class RecordStore {
 public:
  // The schema this program writes. Version 1 lacked the steadiness
  // override, the span-without-zero confirmation and the restore flag.
  static constexpr int kSchemaVersion = 2;
  static constexpr std::chrono::milliseconds kBusyTimeout{10000};

  // Opens the store at path, creating it (and its folder) when missing.
  // Throws RecordStoreError with the path and the reason when it cannot.
  explicit RecordStore(const std::filesystem::path& path);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Adds the record (its id is ignored) in a transaction of its own; the id
  // given to it. Throws RecordStoreError when it cannot be written.
  std::int64_t Add(const CalibrationRecord& record);

  // The records that match, newest first (by time, then by the order added).
  std::vector<CalibrationRecord> List(const RecordFilter& filter = {}) const;

  // The newest record of a device's channel, of any kind, passed or not.
  std::optional<CalibrationRecord> Newest(const std::string& tag, int channel) const;

  // The sensitivities of the channel's first and newest passed calibrations
  // of a kind: what a new one's sensitivity is compared with.
  EarlierSensitivities Sensitivities(const std::string& tag, int channel,
                                     const std::string& kind) const;

 private:
  // Checks that the file is empty or a store of ours, then creates or
  // migrates the schema.
  void Prepare();
  // Throws unless the file is empty or a store of a schema this program knows.
  void CheckOwnership() const;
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
