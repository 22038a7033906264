#pragma once
// zorit's subcommands. Each returns its exit status or throws a
// CommandFailure with the status and the reason; data goes to out, messages
// and the trace to err.

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "calibration_checks/calibration_checks.h"
#include "records/calibration_record.h"

namespace zorit::cli {

// What every subcommand that talks to the device shares.
struct Session {
  std::string port;  // a name from the port list or a full path
  bool trace = false;
  char decimalSeparator = '.';
  // Where a USB adapter's stable name is looked for, so that poll
  // --reconnect takes the adapter back under a new number; empty: the
  // system's folder.
  std::string stablePortFolder;
};

// Where --trace goes: standard error, or nowhere.
inline std::ostream* TraceStream(const Session& session, std::ostream& err) {
  return session.trace ? &err : nullptr;
}

struct PortsOptions {
  bool stableNames = false;  // each port's /dev/serial/by-id paths too
};

struct ReadOptions {
  int channel = 1;
  bool json = false;
};

struct WriteOptions {
  int channel = 1;
  std::string file;  // "-": standard input
};

struct GetOptions {
  int channel = 1;
  std::vector<std::string> keys;  // rows of the table by their keys, in the order printed
};

struct SetOptions {
  int channel = 1;
  std::vector<std::string> assignments;  // KEY=TEXT
};

struct PollOptions {
  std::optional<int> channel;  // nothing: both
  std::chrono::milliseconds interval{1000};
  std::optional<long long> count;  // nothing: until interrupted
  std::string csvFile;             // empty: standard output
  bool overwrite = false;          // replace csvFile rather than append to it
  bool reconnect = false;          // a lost line waited for rather than ending the run
};

// calibrate --record: the checks of a calibration step and its record.
struct RecordOptions {
  std::string tag;                         // the device's tag, as the technician names it
  std::string technician;                  // optional
  std::optional<double> gasConcentration;  // the cylinder's; zero gas for a zero
  std::string gasLot;                      // optional
  std::string gasExpires;                  // optional, YYYY-MM-DD
  double tolerancePercent = kDefaultTolerancePercent;  // ± of the gas for the as-left reading
  bool restoreOnFailure = false;  // write the block read before back when a check fails
  bool spanWithoutZero = false;   // a span with no zero of the channel before it, confirmed
  int intervalMonths = kDefaultIntervalMonths;  // to the device's next calibration
  std::string note;                             // optional
  std::string recordsFile;                      // empty: DefaultRecordsPath()
};

struct CalibrateOptions {
  int channel = 1;
  std::string kind;  // zero, value, value2
  std::optional<std::chrono::milliseconds> waitStable;
  double band = 0.1;
  std::chrono::milliseconds interval{1000};          // between polls while waiting
  std::optional<std::chrono::milliseconds> timeout;  // give up waiting after
  std::optional<RecordOptions> record;               // --record
};

struct RecordsOptions {
  std::optional<std::string> tag;
  std::optional<int> channel;
  bool json = false;
  bool csv = false;
  std::string recordsFile;  // empty: DefaultRecordsPath()
  // --due: the channels overdue or due within withinDays of today, instead
  // of the records.
  bool due = false;
  // --bumps: the bump tests instead of the calibration records.
  bool bumps = false;
  int withinDays = 30;
  std::optional<std::chrono::year_month_day> today;  // nothing: the machine's local date
};

// bump: the channel's answer to a known gas, judged by the rule; nothing
// written to the device.
struct BumpOptions {
  int channel = 1;
  double gasConcentration = 0.0;
  std::string gasUnit;  // optional, as the cylinder's label states it; kept with the record
  std::string tag;
  std::string gasLot;       // optional
  bool gasLotNone = false;  // the cylinder carries no lot
  std::string gasExpires;   // optional, YYYY-MM-DD; expired gas is refused
  double reachShare = 0.8;
  std::chrono::milliseconds limit{60000};
  std::chrono::milliseconds recovery{120000};
  double band = 0.1;  // of the baseline's steadiness, and of the recovery
  bool record = false;
  std::string recordsFile;  // empty: DefaultRecordsPath()
  std::string technician;   // optional
  int intervalDays = 30;    // to the channel's next bump test, kept with the record
  bool appliedAtStart = false;
  bool json = false;
};

int RunPorts(const PortsOptions& options, std::ostream& out);
int RunRead(const Session& session, const ReadOptions& options, std::ostream& out,
            std::ostream& err);
int RunWrite(const Session& session, const WriteOptions& options, std::ostream& out,
             std::ostream& err);
// The channel's block compared with the file, nothing written: each row that
// differs on err, and exit status 1 when any does.
int RunVerify(const Session& session, const WriteOptions& options, std::ostream& out,
              std::ostream& err);
// The named rows of one read of the channel's block, key TAB text.
int RunGet(const Session& session, const GetOptions& options, std::ostream& out, std::ostream& err);
// The block read, the named rows' texts replaced, written whole and read back.
int RunSet(const Session& session, const SetOptions& options, std::ostream& out, std::ostream& err);
int RunPoll(const Session& session, const PollOptions& options, std::ostream& out,
            std::ostream& err);
int RunCalibrate(const Session& session, const CalibrateOptions& options, std::ostream& out,
                 std::ostream& err);
// calibrate --record: the step checked before and after its command, and
// its record kept; exit status 1 with the reason when a check fails.
int RunRecordedCalibration(const Session& session, const CalibrateOptions& options,
                           std::ostream& out, std::ostream& err);
// The records kept, newest first: a summary table, CSV or JSON. With due,
// the channels overdue or due soon, the most overdue first, and exit status
// 1 when any is overdue.
// Exit status 0 passed, 1 failed, 2 bad input; an interruption or a lost
// line ends the test as "прервано".
int RunBump(const Session& session, const BumpOptions& options, std::ostream& out,
            std::ostream& err);
int RunRecords(const RecordsOptions& options, char decimalSeparator, std::ostream& out);

}  // namespace zorit::cli
