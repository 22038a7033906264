// poll: both channels' measurements (or one's) round after round, as the recording's
// CSV lines, or on a terminal as a table refreshed in place.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/platform.h"
#include "cli/printable_text.h"
#include "device/block_fields.h"
#include "device/measurement_csv.h"
#include "link/port_names.h"

namespace zorit::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 2;

struct ChannelPoll {
  int channel;
  std::string device;
  std::chrono::system_clock::time_point time;
  std::optional<std::array<std::string, 10>> values;  // nothing: the poll failed
};

// Where the polls go: CSV lines, or a table redrawn over itself.
class PollSink {
 public:
  virtual ~PollSink() = default;
  virtual void Round(long long round, const std::vector<ChannelPoll>& polls) = 0;
};

// A write that fails (a full disk) ends the recording at once, with the
// reason: a recording that silently stopped growing is worse than none.
class CsvSink : public PollSink {
 public:
  // start: the header for a new recording, or what completes the last line
  // of an earlier one.
  CsvSink(std::ostream& out, std::string name, const std::string& start)
      : out_(out), name_(std::move(name)) {
    if (!start.empty()) {
      out_ << start;
      FlushChecked(out_, name_);
    }
  }
  // Flushed each round, so a recording cut off keeps every whole round.
  void Round(long long, const std::vector<ChannelPoll>& polls) override {
    for (const ChannelPoll& poll : polls) {
      const std::span<const std::string> values =
          poll.values ? std::span<const std::string>(*poll.values) : std::span<const std::string>();
      out_ << MeasurementCsvLine(poll.time, poll.channel, poll.device, poll.values.has_value(),
                                 values);
      ThrowIfNotWritten(out_, name_);
    }
    FlushChecked(out_, name_);
  }

 private:
  std::ostream& out_;
  std::string name_;
};

class TableSink : public PollSink {
 public:
  explicit TableSink(std::ostream& out) : out_(out) {}
  void Round(long long round, const std::vector<ChannelPoll>& polls) override {
    std::string table;
    if (linesShown_ > 0) table += "\x1b[" + std::to_string(linesShown_) + "F\x1b[J";
    // One column a channel polled, the last one not padded.
    const auto line = [&polls](std::string first, const auto& cell) {
      for (std::size_t i = 0; i < polls.size(); ++i) {
        first += i + 1 < polls.size() ? Cell(cell(polls[i])) : cell(polls[i]);
      }
      return first + "\n";
    };
    table += line(Cell(""), [](const ChannelPoll& poll) { return Heading(poll); });
    const auto rows = MeasRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      table += line(Cell(rows[row].caption),
                    [row](const ChannelPoll& poll) { return Value(poll, row); });
    }
    std::string statuses;
    for (const ChannelPoll& poll : polls) statuses += (statuses.empty() ? "" : ", ") + Status(poll);
    table += "опрос " + std::to_string(round) + ": " + statuses + "\n";
    out_ << table;
    FlushChecked(out_, kStandardOutputName);
    linesShown_ = static_cast<int>(rows.size()) + 2;
  }

 private:
  static constexpr std::size_t kCellWidth = 24;

  // Pads to the cell width in characters, not bytes: the captions are Cyrillic.
  static std::string Cell(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return std::string(text) +
           std::string(characters < kCellWidth ? kCellWidth - characters : 1, ' ');
  }
  static std::string Heading(const ChannelPoll& poll) {
    return "Канал " + std::to_string(poll.channel) + (poll.device.empty() ? "" : " " + poll.device);
  }
  static std::string Value(const ChannelPoll& poll, std::size_t row) {
    return poll.values ? (*poll.values)[row] : "—";
  }
  static std::string Status(const ChannelPoll& poll) { return poll.values ? "OK" : "Error"; }

  std::ostream& out_;
  int linesShown_ = 0;
};

// What an earlier recording needs before a line is appended to it: nothing
// when it ends with a whole line, else the end of its last line, so that
// a line cut short (a full disk, a killed writer) stays a line of its own
// and no new one is glued to it.
std::string EndOfCutLine(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return {};
  in.seekg(-1, std::ios::end);
  char last = '\n';
  if (!in.get(last)) return {};
  if (last == '\n') return {};
  return last == '\r' ? "\n" : "\r\n";
}

// Whether the run polls the channel: both unless --channel names one.
bool Polled(const PollOptions& options, int channel) {
  return !options.channel || *options.channel == channel;
}

// The channels' names as the parameter tables show them; a channel whose
// block cannot be read is polled all the same, without a name.
std::array<std::string, kChannels> DeviceNames(DeviceSession& device, const PollOptions& options,
                                               char decimalSeparator) {
  std::array<std::string, kChannels> names;
  const std::size_t nameRow = RowOfField(ParamRows(), "Name");
  for (int channel = 1; channel <= kChannels; ++channel) {
    if (!Polled(options, channel)) continue;
    if (const ParamReading reading = device.ReadParams(channel); reading.Ok()) {
      names[channel - 1] = ParamTexts(reading.image, decimalSeparator)[nameRow];
    }
  }
  return names;
}

// What became of the line, as the panel says it.
std::string LossText(LineLoss loss) {
  return loss == LineLoss::HangUp ? "линия оборвана (адаптер отключён)" : "ошибка ввода-вывода";
}

// Why a port that is there again is not taken back, or nothing when the
// reason is only that it is not back yet.
const char* WhyNotTakenBack(OpenRefusal refusal) {
  switch (refusal) {
    case OpenRefusal::OtherDevice:
      return "another device is there now; it is left alone and the lost port waited for";
    case OpenRefusal::NoAnswer:
      return "the port is back but the device does not answer; tried again";
    default:
      return nullptr;
  }
}

// The port released and looked for once a second, as the panel does after a
// lost line. Only the port that was lost is taken back: its USB adapter by
// its stable name, also under a new number, any other port while the same
// device node is at the path, and only once the device answers. Another
// program's terminal that now answers to the name is never opened, so
// nothing is written to it. False when an interruption came first.
bool ReopenWhenBack(DeviceSession& device, const std::string& path, LineLoss loss,
                    std::ostream& err) {
  const std::string shownPath = Printable(path);
  err << "zorit: " << shownPath << ": " << LossText(loss)
      << "; the port is closed and tried again once a second" << std::endl;
  device.Close();
  OpenRefusal told = OpenRefusal::None;
  for (;;) {
    SleepUnlessInterrupted(std::chrono::seconds(1));
    if (Interrupted()) return false;
    OpenRefusal refusal = OpenRefusal::None;
    if (device.Reopen(path, &refusal) == kPortOpen) {
      err << "zorit: " << shownPath << " is open again; polling goes on" << std::endl;
      return true;
    }
    if (const char* why = WhyNotTakenBack(refusal); why != nullptr && refusal != told) {
      err << "zorit: " << shownPath << ": " << why << std::endl;
    }
    told = refusal;
  }
}

}  // namespace

int RunPoll(const Session& session, const PollOptions& options, std::ostream& out,
            std::ostream& err) {
  // The port first: a run that cannot open it leaves an earlier recording
  // as it was.
  const std::string path = PortPathFromName(session.port);
  const auto device = OpenDevice(path, TraceStream(session, err), session.stablePortFolder);
  std::ofstream file;
  bool fileIsNew = true;
  std::string cutLineEnd;
  if (!options.csvFile.empty()) {
    std::error_code noSize;
    const auto size = std::filesystem::file_size(options.csvFile, noSize);
    fileIsNew = options.overwrite || noSize || size == 0;
    if (!fileIsNew) cutLineEnd = EndOfCutLine(options.csvFile);
    errno = 0;
    file.open(options.csvFile,
              std::ios::binary | (options.overwrite ? std::ios::trunc : std::ios::app));
    if (!file) {
      const int error = errno;
      throw CommandFailure(kBadInput, CannotWrite(options.csvFile, error));
    }
  }
  const auto names = DeviceNames(*device, options, session.decimalSeparator);

  std::unique_ptr<PollSink> sink;
  if (file.is_open()) {
    sink = std::make_unique<CsvSink>(file, options.csvFile,
                                     fileIsNew ? MeasurementCsvHeader() : cutLineEnd);
  } else if (StandardOutputIsTerminal()) {
    sink = std::make_unique<TableSink>(out);
  } else {
    sink = std::make_unique<CsvSink>(out, kStandardOutputName, MeasurementCsvHeader());
  }

  // A recording to a file shows how far it got, on a terminal only.
  const bool showProgress = file.is_open() && StandardErrorIsTerminal();
  long long rounds = 0;
  long long polls = 0;
  long long failed = 0;
  std::string lastFailure;
  auto nextRound = Clock::now();
  for (long long round = 1; !options.count || round <= *options.count; ++round) {
    std::vector<ChannelPoll> results;
    for (int channel = 1; channel <= kChannels; ++channel) {
      if (!Polled(options, channel)) continue;
      const MeasReading reading = device->ReadMeas(channel);
      ChannelPoll poll{channel, names[channel - 1], std::chrono::system_clock::now(), {}};
      if (reading.Ok()) {
        poll.values = MeasTexts(reading.image, session.decimalSeparator);
      } else {
        ++failed;
        lastFailure = reading.failure;
      }
      ++polls;
      results.push_back(std::move(poll));
    }
    // A reader that has gone (zorit poll | head) ends the run as its last
    // round would.
    bool readerGone = false;
    try {
      sink->Round(round, results);
    } catch (const ReaderGone&) {
      readerGone = true;
    }
    rounds = round;
    if (readerGone) break;
    if (showProgress) err << "\r\x1b[Kопрос " << round << std::flush;
    // A pulled adapter leaves a port that fails every poll for ever: it ends
    // the run, or with --reconnect is waited for.
    if (const LineLoss loss = device->LineLost(); loss != LineLoss::None && !Interrupted()) {
      if (showProgress) err << '\n';
      if (!options.reconnect) {
        throw CommandFailure(kDeviceFailed, path + ": " + LossText(loss) + " after " +
                                                std::to_string(round) +
                                                (round == 1 ? " round" : " rounds"));
      }
      if (!ReopenWhenBack(*device, path, loss, err)) break;
    }
    if (Interrupted() || (options.count && round == *options.count)) break;
    // A round that ran over its interval starts the next one at once, but a
    // late round never makes the ones after it come in a burst.
    nextRound = std::max(nextRound + options.interval, Clock::now());
    SleepUnlessInterrupted(
        std::chrono::duration_cast<std::chrono::milliseconds>(nextRound - Clock::now()));
    if (Interrupted()) break;
  }
  if (showProgress) err << '\n';
  const std::string failures = failed > 0
                                   ? std::to_string(failed) + " of " + std::to_string(polls) +
                                         " polls failed; the last: " + lastFailure
                                   : std::string();
  if (Interrupted()) {
    throw CommandFailure(InterruptionStatus(), "interrupted after " + std::to_string(rounds) +
                                                   (rounds == 1 ? " round" : " rounds") +
                                                   (failures.empty() ? "" : "; " + failures));
  }
  if (failed > 0) throw CommandFailure(kDeviceFailed, failures);
  return kDone;
}

}  // namespace zorit::cli
