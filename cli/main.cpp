// zorit: the Зорит 2V from the command line, for scripts and production
// lines. Data goes to standard output, messages to standard error, and the
// exit status tells what happened (see exit_status.h).

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "calibration_checks/calibration_checks.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/duration_text.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/locale_separator.h"
#include "cli/platform.h"
#include "cli/printable_text.h"
#include "device/conversion_errors.h"

namespace zorit::cli {
namespace {

// Asked only when --port is absent or empty, so the option wins over the environment.
constexpr const char* kPortVariable = "ZORIT_PORT";
constexpr const char* kStablePortFolderVariable = "ZORIT_STABLE_PORT_FOLDER";

// How long --wait-stable waits when no --timeout is given: a reading that has
// not settled in two minutes calls for a person, not a longer wait.
constexpr std::chrono::milliseconds kDefaultWaitTimeout{120'000};

// A duration option's check: the text CLI11 hands over, parsed the same way
// again when the command runs.
std::string DurationCheck(const std::string& text) {
  // CLI11 takes an empty string from a check as acceptance and anything else as the error message
  // to show.
  return ParseDuration(text) ? std::string() : "not a duration such as 1s, 500ms or 2.5s: " + text;
}

std::chrono::milliseconds DurationOf(const std::string& text) {
  // Dereferenced without a test, so the text must have passed Duration() or LongerThanZero(), or
  // be one of the defaults in Parsed such as "1s". An option left empty has to be skipped by the
  // caller, as RunCommand does for --wait-stable and --timeout.
  return *ParseDuration(text);
}

// Accepts zero, so "0s" passes for an interval or a time-out; options that need a real span of
// time use LongerThanZero instead.
CLI::Validator Duration() {
  return CLI::Validator(DurationCheck, "DURATION");
}

// A wait for a steady reading needs a window to judge it by.
CLI::Validator LongerThanZero() {
  return CLI::Validator(
      [](const std::string& text) {
        const auto duration = ParseDuration(text);
        // The test is on the rounded milliseconds: "0.4ms" becomes 0 and is refused just like
        // "0s".
        return duration && duration->count() > 0 ? std::string()
                                                 : "not a duration longer than 0: " + text;
      },
      "DURATION");
}

// The number of polls: a whole number from 1 up.
CLI::Validator CountOfPolls() {
  return CLI::Validator(
      [](const std::string& text) {
        long long count = 0;
        // Refusing 0 here keeps it free to mean "not given" in Parsed::pollCount.
        return CLI::detail::lexical_cast(text, count) && count >= 1
                   ? std::string()
                   : "not a whole number of 1 or more: " + text;
      },
      "N");
}

// A number of days ahead: a whole number from 0 up.
CLI::Validator Days() {
  return CLI::Validator(
      [](const std::string& text) {
        int days = 0;
        return CLI::detail::lexical_cast(text, days) && days >= 0
                   ? std::string()
                   : "not a whole number of days, 0 or more: " + text;
      },
      "DAYS");
}

// A band of a reading, a concentration, a percentage: a number of 0 or
// more, neither nan nor infinite.
CLI::Validator NumberFromZero(const char* name) {
  return CLI::Validator(
      [](const std::string& text) {
        double number = 0;
        // Infinity would satisfy number >= 0, so finiteness is tested separately. Refusing
        // negatives also lets Parsed::gasConcentration use -1 for "not given".
        return CLI::detail::lexical_cast(text, number) && std::isfinite(number) && number >= 0
                   ? std::string()
                   : "not a number of 0 or more: " + text;
      },
      name);
}

// The first word that stood where a command belongs, when none was taken.
std::string UnknownCommand(const CLI::App& app) {
  // Once a subcommand has been taken, the parse error concerns its own options, and the empty
  // result makes Main print CLI11's message instead.
  if (!app.get_subcommands().empty()) return {};
  for (const std::string& word : app.remaining()) {
    // Words starting with a dash are options: for "zorit --fast pol" with an option nobody
    // defined, the word reported is "pol".
    if (!word.empty() && word[0] != '-') return word;
  }
  return {};
}

// CLI11 keeps a reference to channel and fills it during the parse, so it must be a field that
// lives at least that long; the callers pass fields of Parsed.
void AddChannel(CLI::App& command, int& channel) {
  command.add_option("-c,--channel", channel, "The channel: 1 or 2")
      ->required()
      ->check(CLI::IsMember({1, 2}));
}

// The place the options write to while CLI11 parses. Values that need a second step stay in plain
// fields here: durations and the share as text, and absent values as 0, -1 or an empty string.
// RunCommand turns them into the optionals and durations of the option structs, so a new field of
// this kind needs a line there too.
struct Parsed {
  Session session;
  std::string separator;
  PortsOptions ports;
  ReadOptions read;
  WriteOptions write;
  WriteOptions verify;
  GetOptions get;
  SetOptions set;
  PollOptions poll;
  std::string pollInterval = "1s";
  long long pollCount = 0;
  int pollChannel = 0;
  CalibrateOptions calibrate;
  std::string waitStable;
  std::string calibrateInterval = "1s";
  std::string calibrateTimeout;
  bool recordStep = false;
  RecordOptions record;
  double gasConcentration = -1;  // not given
  RecordsOptions records;
  std::string recordsTag;
  int recordsChannel = 0;
  std::string recordsToday;
  BumpOptions bump;
  std::string bumpReach = "80%";
  std::string bumpLimit = "60s";
  std::string bumpRecovery = "120s";
};

void Describe(CLI::App& app) {
  app.description(
      "The Зорит 2V gas detector from the command line: its parameters, measurements and\n"
      "calibrations over a serial port (Modbus RTU, slave 1, 115200 8N1).\n"
      "Exit status: 0 done; 1 the device did not answer or answered wrongly; 2 bad usage or\n"
      "a bad file (nothing was sent); 3 the port could not be opened; 130, 143 or 129\n"
      "interrupted by SIGINT (Ctrl+C), SIGTERM or SIGHUP.");
  app.footer("The port is --port NAME (a name from `zorit ports` or a full path) or $ZORIT_PORT.");
}

void AddGlobalOptions(CLI::App& app, Parsed& parsed) {
  app.add_option("-p,--port", parsed.session.port,
                 "Serial port: a name such as ttyUSB0 or a full path (default $ZORIT_PORT)");
  app.add_flag("--trace", parsed.session.trace,
               "Print every exchange to standard error: time, what, request, reply, duration, "
               "outcome and why it failed");
  // Left empty when not given, which sends RunCommand to the locale. The membership check
  // guarantees a single character, so RunCommand can take the first one.
  app.add_option("--decimal-separator", parsed.separator,
                 "The decimal separator of texts in and out (default: the locale's)")
      ->check(CLI::IsMember({",", "."}));
}

#ifdef ZORIT_WITH_RECORDS
// A day as YYYY-MM-DD.
CLI::Validator IsoDate() {
  return CLI::Validator(
      [](const std::string& text) {
        return ParseIsoDate(text) ? std::string() : "not a date YYYY-MM-DD: " + text;
      },
      "YYYY-MM-DD");
}

// Shown after an unknown command. It is kept by hand, apart from the add_subcommand calls, so a
// new subcommand has to be added here and, if it exists without ZORIT_WITH_RECORDS, in the shorter
// list below as well.
constexpr const char* kCommandNames =
    "ports, read, write, verify, get, set, poll, calibrate, bump or records";

// A share as "80%" or "0.8": more than 0, at most 1.
std::optional<double> ParseShare(std::string text) {
  // Taken by value because the percent sign is cut off before the conversion. "80%" becomes 80 and
  // then 0.8, and "0.8" stays as it is. A bare "80" is refused as more than 1, while "1" means the
  // whole and "1%" means 0.01.
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.pop_back();
  double number = 0;
  if (!CLI::detail::lexical_cast(text, number) || !std::isfinite(number)) return std::nullopt;
  if (percent) number /= 100.0;
  if (number <= 0 || number > 1) return std::nullopt;
  return number;
}

CLI::App* AddBumpCommand(CLI::App& app, Parsed& parsed) {
  // Most options write straight into BumpOptions. The share and the two time limits go to text
  // fields of Parsed and are converted in RunCommand, just before the test runs.
  BumpOptions& options = parsed.bump;
  CLI::App* bump = app.add_subcommand(
      "bump",
      "A bump test: the channel's reading must reach a share of a known gas, and its first "
      "alarm, within a time limit, and come back once the gas is off. Nothing is written to "
      "the device. Exit status 0 passed, 1 failed");
  AddChannel(*bump, options.channel);
  bump->add_option("--gas-conc", options.gasConcentration,
                   "The cylinder's concentration, in the channel's reading units")
      ->required()
      ->check(NumberFromZero("C"));
  bump->add_option("--gas-unit", options.gasUnit,
                   "The unit of the concentration as the cylinder states it (\"% НКПР\", "
                   "\"ppm\"), kept with the record");
  bump->add_option("--tag", options.tag, "The device's tag, as the records name it")->required();
  CLI::Option* lot = bump->add_option("--gas-lot", options.gasLot, "The cylinder's lot");
  // A lot number and the statement that there is none contradict each other, so giving both is a
  // usage error.
  bump->add_flag("--gas-lot-none", options.gasLotNone, "The cylinder carries no lot")
      ->excludes(lot);
  bump->add_option("--gas-expires", options.gasExpires,
                   "The cylinder's expiry date; expired gas is refused")
      ->check(IsoDate());
  bump->add_option("--reach", parsed.bumpReach,
                   "The share of the way from the baseline to the gas the reading must cover "
                   "(default 80%)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseShare(text) ? std::string() : "not a share such as 80% or 0.8: " + text;
          },
          "SHARE"));
  bump->add_option("--limit", parsed.bumpLimit,
                   "Time from gas applied to reach the share and the alarm (default 60s)")
      ->check(LongerThanZero());
  bump->add_option("--recovery", parsed.bumpRecovery,
                   "Time from gas removed to be back at the baseline (default 120s)")
      ->check(LongerThanZero());
  bump->add_option("--band", options.band,
                   "± of the steady baseline and of the reading back at it (default 0.1)")
      ->check(NumberFromZero("B"));
  // The handle is kept for needs() below: naming a records file or a bump interval without
  // --record ends as bad usage instead of being silently ignored.
  CLI::Option* record =
      bump->add_flag("--record", options.record, "Keep the test in the calibration records");
  bump->add_option("--records", options.recordsFile,
                   "The calibration records (default $ZORIT_RECORDS, else "
                   "$XDG_DATA_HOME/zorit/calibrations.sqlite)")
      ->needs(record);
  bump->add_option("--technician", options.technician, "Who tests");
  bump->add_option("--bump-interval", options.intervalDays,
                   "Days to the channel's next bump test, kept with the record (default 30)")
      ->check(CLI::Range(1, 3650))
      ->needs(record);
  bump->add_flag("--applied-at-start", options.appliedAtStart,
                 "The gas is on as the command starts (a rig switches it): the first reading is "
                 "the baseline, no prompts, the removal not watched");
  bump->add_flag("--json", options.json, "The figures as a JSON object");
  return bump;
}

// calibrate --record and what goes with it.
void AddRecordOptions(CLI::App& calibrate, Parsed& parsed) {
  // Every option added after this one needs it. RunCommand copies the record options only when
  // --record was given, so without that rule a lone --tag or --note would be dropped unnoticed.
  CLI::Option* record = calibrate.add_flag(
      "--record", parsed.recordStep,
      "Check the step as the panel's guide does (steady reading, zero before span, the "
      "cylinder against the channel's parameter, the new point, the reading after it) and keep "
      "its record; exit status 1 with the reason when a check fails");
  RecordOptions& options = parsed.record;
  calibrate.add_option("--tag", options.tag, "The device's tag, as the records name it")
      ->needs(record);
  calibrate.add_option("--technician", options.technician, "Who calibrates")->needs(record);
  // Goes to a plain number in Parsed rather than to the optional in RecordOptions. It starts at
  // -1, which the check can't let through, so RunCommand can tell "not given" from a concentration
  // of 0.
  calibrate
      .add_option("--gas-conc", parsed.gasConcentration,
                  "The cylinder's concentration (value, value2): must match \"Кал. конц.\" or "
                  "\"Кал. конц. 2\" within 1 %")
      ->check(NumberFromZero("C"))
      ->needs(record);
  calibrate.add_option("--gas-lot", options.gasLot, "The cylinder's lot")->needs(record);
  calibrate
      .add_option("--gas-expires", options.gasExpires,
                  "The cylinder's expiry date; expired gas is refused")
      ->check(IsoDate())
      ->needs(record);
  calibrate
      .add_option("--tolerance", options.tolerancePercent,
                  "The reading after a span must settle within this many percent of the gas "
                  "(default 10); after a zero, within --band")
      ->check(NumberFromZero("P"))
      ->needs(record);
  calibrate
      .add_flag("--restore-on-failure", options.restoreOnFailure,
                "When a check after the command fails, write back the block read before it")
      ->needs(record);
  calibrate
      .add_flag("--span-without-zero", options.spanWithoutZero,
                "Calibrate a span although the records show no zero of this channel before it")
      ->needs(record);
  calibrate
      .add_option("--calibration-interval", options.intervalMonths,
                  "Months to the device's next calibration, kept with the record (default 6)")
      ->check(CLI::Range(1, 120))
      ->needs(record);
  calibrate.add_option("--note", options.note, "A note kept with the record")->needs(record);
  calibrate
      .add_option("--records", options.recordsFile,
                  "The calibration records (default $ZORIT_RECORDS, else "
                  "$XDG_DATA_HOME/zorit/calibrations.sqlite)")
      ->needs(record);
}

CLI::App* AddRecordsCommand(CLI::App& app, Parsed& parsed) {
  CLI::App* records = app.add_subcommand(
      "records", "Print the calibration records, newest first: a table, --csv or --json");
  records->add_option("--tag", parsed.recordsTag, "Only this device's records");
  // Stays 0 when not given, which RunCommand takes as no filter by channel.
  records->add_option("-c,--channel", parsed.recordsChannel, "Only this channel's: 1 or 2")
      ->check(CLI::IsMember({1, 2}));
  // Kept so that --csv can exclude it: the output has one format, and with neither flag it is the
  // table.
  CLI::Option* json =
      records->add_flag("--json", parsed.records.json, "Every field, as a JSON array");
  records->add_flag("--csv", parsed.records.csv, "Every field, as CSV (RFC 4180)")->excludes(json);
  records->add_option("--records", parsed.records.recordsFile,
                      "The calibration records (default $ZORIT_RECORDS, else "
                      "$XDG_DATA_HOME/zorit/calibrations.sqlite)");
  // Kept because other options depend on it: --within and --today need it, and --bumps excludes
  // it, as the list of due channels covers bump tests already.
  CLI::Option* due = records->add_flag(
      "--due", parsed.records.due,
      "Instead of the records, each device's channel that is overdue for calibration or for a "
      "bump test or due within --within days, the most overdue first; exit status 1 when any "
      "is overdue");
  records
      ->add_flag("--bumps", parsed.records.bumps,
                 "The bump tests instead of the calibration records, newest first")
      ->excludes(due);
  records
      ->add_option("--within", parsed.records.withinDays,
                   "With --due: list those due within this many days (default 30)")
      ->check(Days())
      ->needs(due);
  records
      ->add_option("--today", parsed.recordsToday,
                   "With --due: judge as on this day instead of today, to plan a visit")
      ->check(IsoDate())
      ->needs(due);
  return records;
}
#else
constexpr const char* kCommandNames = "ports, read, write, verify, get, set, poll or calibrate";
#endif

// The command chosen, run; its exit status.
int RunCommand(Parsed& parsed, const CLI::App& ports, const CLI::App& read, const CLI::App& write,
               const CLI::App& verify, const CLI::App& get, const CLI::App& set,
               const CLI::App& poll, [[maybe_unused]] const CLI::App* records,
               [[maybe_unused]] const CLI::App* bump) {
  // The order of the branches matters. Commands that need no port return first, then the port is
  // settled and signals are caught, and only then do the commands that talk to the device run.
  Session& session = parsed.session;
  // The environment's locale is looked at only when the option is absent.
  session.decimalSeparator =
      parsed.separator.empty() ? LocaleDecimalSeparator() : parsed.separator[0];
  // Returns before the port lookup, so listing ports works with neither --port nor ZORIT_PORT. The
  // same holds for records below. Signals aren't caught yet either, so Ctrl+C keeps its ordinary
  // effect on both.
  if (ports.parsed()) return RunPorts(parsed.ports, std::cout);
#ifdef ZORIT_WITH_RECORDS
  if (records && records->parsed()) {
    // An absent option must stay an empty optional: an empty string or channel 0 passed on as a
    // value would be a filter rather than the lack of one.
    if (!parsed.recordsTag.empty()) parsed.records.tag = parsed.recordsTag;
    if (parsed.recordsChannel > 0) parsed.records.channel = parsed.recordsChannel;
    if (!parsed.recordsToday.empty()) parsed.records.today = ParseIsoDate(parsed.recordsToday);
    return RunRecords(parsed.records, session.decimalSeparator, std::cout);
  }
#endif
  if (session.port.empty()) {
    if (const char* fromEnvironment = std::getenv(kPortVariable)) session.port = fromEnvironment;
  }
  // Tested again after the environment, so a ZORIT_PORT that is set but empty counts as no port.
  if (session.port.empty()) {
    throw CommandFailure(kBadInput, "no port: give --port NAME or set ZORIT_PORT");
  }
  if (const char* folder = std::getenv(kStablePortFolderVariable)) {
    session.stablePortFolder = folder;
  }
  // From here a signal only leaves a mark, so a command that runs long has to ask Interrupted()
  // itself. It comes before any command opens the port.
  CatchInterruptions();
#ifdef ZORIT_WITH_RECORDS
  if (bump && bump->parsed()) {
    // There is a value to dereference because the option's check has run ParseShare on the same
    // text, or the text is the default "80%".
    parsed.bump.reachShare = *ParseShare(parsed.bumpReach);
    parsed.bump.limit = DurationOf(parsed.bumpLimit);
    parsed.bump.recovery = DurationOf(parsed.bumpRecovery);
    return RunBump(session, parsed.bump, std::cout, std::cerr);
  }
#endif
  if (read.parsed()) return RunRead(session, parsed.read, std::cout, std::cerr);
  if (write.parsed()) return RunWrite(session, parsed.write, std::cout, std::cerr);
  if (verify.parsed()) return RunVerify(session, parsed.verify, std::cout, std::cerr);
  if (get.parsed()) return RunGet(session, parsed.get, std::cout, std::cerr);
  if (set.parsed()) return RunSet(session, parsed.set, std::cout, std::cerr);
  if (poll.parsed()) {
    parsed.poll.interval = DurationOf(parsed.pollInterval);
    // With 0 the count stays empty, and polling goes on until it is interrupted.
    if (parsed.pollCount > 0) parsed.poll.count = parsed.pollCount;
    if (parsed.pollChannel > 0) parsed.poll.channel = parsed.pollChannel;
    return RunPoll(session, parsed.poll, std::cout, std::cerr);
  }
  // Only calibrate is left at this point: exactly one subcommand is required and each of the
  // others has returned above. A new subcommand must be dispatched before this line, or it would
  // run as a calibration.
  if (!parsed.waitStable.empty()) parsed.calibrate.waitStable = DurationOf(parsed.waitStable);
  // A --timeout given is used as it is. With --wait-stable 15s alone the limit becomes the default
  // 120000 ms, and with neither option it stays empty.
  if (!parsed.calibrateTimeout.empty()) {
    parsed.calibrate.timeout = DurationOf(parsed.calibrateTimeout);
  } else if (parsed.calibrate.waitStable) {
    parsed.calibrate.timeout = kDefaultWaitTimeout;
  }
  parsed.calibrate.interval = DurationOf(parsed.calibrateInterval);
#ifdef ZORIT_WITH_RECORDS
  if (parsed.recordStep) {
    // Must come before the next line, which copies the record options: a concentration set
    // afterwards would not reach the command.
    if (parsed.gasConcentration >= 0) parsed.record.gasConcentration = parsed.gasConcentration;
    parsed.calibrate.record = parsed.record;
    return RunRecordedCalibration(session, parsed.calibrate, std::cout, std::cerr);
  }
#endif
  return RunCalibrate(session, parsed.calibrate, std::cout, std::cerr);
}

// Standard output's last flush, checked as every write before it: a status
// of 0 never hides lines that did not get out. A command that failed has
// said why already.
int StatusAfterLastFlush(int status) {
  // A failure keeps its own status and gets no second message about the output. Only a status of 0
  // still has to be earned by the flush.
  if (status != kDone) return status;
  try {
    // ReaderGone leaves the status at 0, while a full disk, for example, turns it into the
    // failure's status 1.
    FlushChecked(std::cout, kStandardOutputName);
  } catch (const ReaderGone&) {
  } catch (const CommandFailure& failure) {
    std::cerr << "zorit: " << Printable(failure.what()) << std::endl;
    status = failure.status();
  }
  return status;
}

}  // namespace

// Sets up the parser, parses, runs the chosen command, and then settles the exit status in a fixed
// order: failure, interruption, last flush.
int Main(int argc, char** argv) {
  // Before anything is opened: see PrepareStandardStreams.
  if (!PrepareStandardStreams()) return kBadInput;
  CLI::App app{"", "zorit"};
  Describe(app);
  // CLI11's messages echo the words given, which may hold control characters.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    const std::string what = error.what();
    // CLI11's simple message begins with the error's own text. That part goes through Printable,
    // and the rest, cut off at the length of the text before filtering, is the library's hint,
    // whose line breaks must survive.
    return Printable(what) + CLI::FailureMessage::simple(failed, error).substr(what.size());
  });
  // Exactly one subcommand: none or a second one is a parse error, which the dispatch in
  // RunCommand relies on.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("zorit ") + ZORIT_VERSION,
                       "Print zorit's version and exit");
  // Lets global options stand after the subcommand too, as in "zorit read -c 1 --port ttyUSB0". A
  // subcommand inherits the setting when it is created, so this has to precede the add_subcommand
  // calls.
  app.fallthrough();
  // The options hold references into this object, so it must stay in place through the parse;
  // RunCommand then reads and completes it.
  Parsed parsed;
  AddGlobalOptions(app, parsed);

  CLI::App* ports = app.add_subcommand("ports", "List the serial ports present, as the panel does");
  ports->add_flag("-l,--long", parsed.ports.stableNames,
                  "After each port, tab-separated, the /dev/serial/by-id paths that lead to it "
                  "(none on Windows), names that stay the same for an adapter");

  CLI::App* read = app.add_subcommand(
      "read", "Print a channel's parameter table (key TAB text per line), or its parameter file");
  AddChannel(*read, parsed.read.channel);
  read->add_flag("--json", parsed.read.json, "Print the parameter file (JSON) instead");

  CLI::App* write = app.add_subcommand(
      "write",
      "Write a parameter file to a channel, then read it back and compare. A file that does not "
      "parse or convert is refused and nothing is sent");
  AddChannel(*write, parsed.write.channel);
  write->add_option("FILE", parsed.write.file, "The parameter file; - for standard input")
      ->required();

  CLI::App* verify = app.add_subcommand(
      "verify",
      "Compare a channel with a parameter file without writing: exit status 0 when they are the "
      "same, 1 with each differing row on standard error");
  AddChannel(*verify, parsed.verify.channel);
  verify->add_option("FILE", parsed.verify.file, "The parameter file; - for standard input")
      ->required();

  CLI::App* get = app.add_subcommand(
      "get",
      "Print the named rows of a channel's parameter table, key TAB text, in the order asked");
  AddChannel(*get, parsed.get.channel);
  // A vector as the target lets several keys follow one another, and required() makes at least one
  // necessary.
  get->add_option("KEY", parsed.get.keys, "A row's key as `read` prints it")->required();

  CLI::App* set = app.add_subcommand(
      "set",
      "Change the named rows of a channel: read its block, convert their texts, write it whole "
      "with every other register as read, then read it back and compare. A text that does not "
      "convert, or a key given twice, is refused and nothing is sent");
  AddChannel(*set, parsed.set.channel);
  set->add_option("KEY=TEXT", parsed.set.assignments,
                  "A row's key as `read` prints it and its text")
      ->required();

  CLI::App* poll =
      app.add_subcommand("poll",
                         "Poll both channels' measurements (or one's, with --channel): one CSV "
                         "line per channel per poll (a table refreshed in "
                         "place on a terminal)");
  poll->add_option("-c,--channel", parsed.pollChannel,
                   "Poll only this channel: 1 or 2 (default both)")
      ->check(CLI::IsMember({1, 2}));
  poll->add_option("-i,--interval", parsed.pollInterval, "Time between polls (default 1s)")
      ->check(Duration());
  poll->add_option("-n,--count", parsed.pollCount, "Polls to make (default: until Ctrl+C)")
      ->check(CountOfPolls());
  // Kept for --overwrite, which has nothing to replace without a file and is refused then.
  CLI::Option* csv =
      poll->add_option("--csv", parsed.poll.csvFile,
                       "Record to this file instead of standard output, appended to it (the header "
                       "only when the file is new or empty)");
  poll->add_flag("--overwrite", parsed.poll.overwrite,
                 "Replace the --csv file instead of appending to it")
      ->needs(csv);
  poll->add_flag("--reconnect", parsed.poll.reconnect,
                 "When the line is lost (the adapter pulled), close the port, try it again once "
                 "a second and go on polling once it opens, instead of ending with exit status 1");

  CLI::App* calibrate = app.add_subcommand(
      "calibrate", "Send a calibration command to a channel, then print the new calibration point");
  AddChannel(*calibrate, parsed.calibrate.channel);
  calibrate->add_option("KIND", parsed.calibrate.kind, "zero, value or value2")
      ->required()
      ->check(CLI::IsMember({"zero", "value", "value2"}));
  calibrate
      ->add_option("--wait-stable", parsed.waitStable,
                   "First wait until the concentration stays within the band for this long "
                   "(for example 15s)")
      ->check(LongerThanZero());
  // Has a default of its own, so it can be left out when --wait-stable is given. With --record it
  // also judges the reading after a zero.
  calibrate
      ->add_option("--band", parsed.calibrate.band,
                   "The band for --wait-stable, ± in the reading's units (default 0.1)")
      ->check(NumberFromZero("B"));
  calibrate
      ->add_option("--interval", parsed.calibrateInterval,
                   "Time between polls while waiting (default 1s)")
      ->check(Duration());
  calibrate
      ->add_option("--timeout", parsed.calibrateTimeout,
                   "Give up waiting after this long (default 2min; exit status 1, nothing sent)")
      ->check(Duration());

#ifdef ZORIT_WITH_RECORDS
  AddRecordOptions(*calibrate, parsed);
  CLI::App* records = AddRecordsCommand(app, parsed);
  CLI::App* bump = AddBumpCommand(app, parsed);
#else
  // Null pointers keep one signature of RunCommand for both builds; it doesn't look at them in
  // this one.
  const CLI::App* records = nullptr;
  const CLI::App* bump = nullptr;
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help or --version
    // Success must be caught before ParseError, its base class, or a request for help would end as
    // bad usage. The text asked for is output like any other, so its flush is checked.
    return StatusAfterLastFlush(app.exit(e));
  } catch (const CLI::ParseError& e) {
    // Asked first, because a mistyped command is better answered with the list of commands than
    // with CLI11's general message.
    if (const std::string word = UnknownCommand(app); !word.empty()) {
      std::cerr << "zorit: unknown command '" << Printable(word) << "': " << kCommandNames
                << std::endl;
      return kBadInput;
    }
    // Called for the message it prints. CLI11's own error code is dropped, so that bad usage gives
    // a script status 2 whatever the kind of parse error.
    app.exit(e);
    return kBadInput;
  }

  // A command that ran to its end all the same, while a signal came, still
  // tells the shell it was interrupted.
  int status = kDone;
  try {
    status = RunCommand(parsed, *ports, *read, *write, *verify, *get, *set, *poll, records, bump);
  } catch (const ReaderGone&) {
    // The reader of standard output has had what it wanted.
    status = kDone;
  } catch (const CommandFailure& failure) {
    std::cerr << "zorit: " << Printable(failure.what()) << std::endl;
    status = failure.status();
  }
  // A command that already returned the signal's status gets no further message. Any other status
  // is replaced, a failure's too: 1 after Ctrl+C becomes 130.
  if (Interrupted() && status != InterruptionStatus()) {
    std::cerr << "zorit: interrupted" << std::endl;
    status = InterruptionStatus();
  }
  // Comes after the interruption test, so an interrupted run, whose status isn't 0, passes through
  // without the flush check.
  return StatusAfterLastFlush(status);
}

}  // namespace zorit::cli

int main(int argc, char** argv) {
  return zorit::cli::Main(argc, argv);
}
