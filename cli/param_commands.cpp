// read, get, write, verify and set: a channel's parameter table out to
// standard output, and a parameter file or a few rows' texts in to the device,
// checked whole before anything is sent and read back after.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/platform.h"
#include "cli/printable_text.h"
#include "device/block_fields.h"
#include "device/conversion_errors.h"
#include "device/measurement_csv.h"
#include "device/param_file.h"
#include "link/port_names.h"

namespace zorit::cli {
namespace {

// A text as messages echo it, control characters escaped.
std::string Quoted(std::string_view text) {
  return "'" + Printable(text) + "'";
}

std::string FileName(const std::string& file) {
  return file == "-" ? std::string("standard input") : file;
}

std::string WholeFile(const std::string& file) {
  const InputRead read = ReadInputFile(file, kLargestParamFile);
  if (read.interrupted) {
    throw CommandFailure(InterruptionStatus(),
                         "interrupted while reading " + FileName(file) + "; nothing was sent");
  }
  if (read.error != 0) {
    throw CommandFailure(kBadInput,
                         "cannot read " + FileName(file) + ": " + std::strerror(read.error));
  }
  if (read.tooLarge) {
    throw CommandFailure(kBadInput, FileName(file) +
                                        " is larger than 1 MiB, too large for a parameter "
                                        "file; nothing was sent");
  }
  return read.text;
}

std::string RowFailure(const std::string& name, std::size_t row) {
  return name + ": row " + std::to_string(row) + " " + Quoted(ParamRows()[row - 1].caption) + ": ";
}

// The device keeps a name of 4 characters in CP1251: a longer one is cut
// short and a character outside it stored as '?'. The write goes on, but not unsaid.
void WarnOfChangedName(const std::string& name, const std::vector<std::string>& texts,
                       const ParamImage& image, char decimalSeparator, std::ostream& err) {
  const std::size_t row = RowOfField(ParamRows(), "Name");
  const std::string stored = ParamTexts(image, decimalSeparator)[row];
  if (stored == texts[row]) return;
  err << "zorit: warning: " << name << ": row " << row + 1 << " "
      << Quoted(ParamRows()[row].caption) << ": " << Quoted(texts[row])
      << " does not fit the device's 4 characters of CP1251 and will be stored as "
      << Quoted(stored) << std::endl;
}

// The image the file stands for; a file that does not parse, or a text that
// does not convert, ends here with the row it came from.
ParamImage ImageOfFile(const WriteOptions& options, char decimalSeparator, std::ostream& err) {
  const std::string name = FileName(options.file);
  try {
    const ParamFile file = ReadParamFile(WholeFile(options.file), decimalSeparator);
    const ParamImage image = ParamFileImage(file, decimalSeparator);
    WarnOfChangedName(name, file.texts, image, decimalSeparator, err);
    return image;
  } catch (const ParamFileError& error) {
    throw CommandFailure(kBadInput, name + ": " + error.what());
  }
}

unsigned RegistersOf(FieldKind kind) {
  return kind == FieldKind::Int16 ? 1 : 2;
}

// The parameter rows whose registers differ, first to last; the command
// registers, which the device may change by itself, do not count.
std::vector<std::size_t> DifferentRows(const ParamImage& expected, const ParamImage& read) {
  const auto rows = ParamRows();
  std::vector<std::size_t> different;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t first = 2 * rows[i].reg;
    const std::size_t last = first + 2 * RegistersOf(rows[i].kind);
    if (!std::equal(expected.begin() + first, expected.begin() + last, read.begin() + first)) {
      different.push_back(i);
    }
  }
  return different;
}

// The row a key of the table names; a key it has not ends the command
// before anything is sent.
std::size_t RowOfKey(const std::string& key) {
  const auto rows = ParamRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].caption == key) return i;
  }
  throw CommandFailure(kBadInput, "unknown key " + Quoted(key) + "; nothing was sent");
}

// The image written to the channel, then read back: a row the device did
// not keep ends the command with exit status 1.
void WriteAndReadBack(DeviceSession& device, int channel, const ParamImage& image,
                      char decimalSeparator) {
  Required(device.WriteParams(channel, image));
  const ParamImage back = Required(device.ReadParams(channel)).image;
  if (const auto rows = DifferentRows(image, back); !rows.empty()) {
    const std::size_t row = rows.front();
    const FieldSpec& field = ParamRows()[row];
    throw CommandFailure(
        kDeviceFailed, "channel " + std::to_string(channel) + " kept another value: row " +
                           std::to_string(row + 1) + " " + Quoted(field.caption) + " was written " +
                           Quoted(FieldText(image, field, decimalSeparator)) + " and reads back " +
                           Quoted(FieldText(back, field, decimalSeparator)));
  }
}

}  // namespace

int RunRead(const Session& session, const ReadOptions& options, std::ostream& out,
            std::ostream& err) {
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamImage image = Required(device->ReadParams(options.channel)).image;
  const auto texts = ParamTexts(image, session.decimalSeparator);
  if (options.json) {
    const ParamFile file{Iso8601Local(std::chrono::system_clock::now(), false),
                         texts[RowOfField(ParamRows(), "Name")],
                         std::vector<std::string>(texts.begin(), texts.end())};
    out << WriteParamFile(file, session.decimalSeparator);
    ThrowIfNotWritten(out, kStandardOutputName);
  } else {
    const auto rows = ParamRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out << rows[i].caption << '\t' << texts[i] << '\n';
      ThrowIfNotWritten(out, kStandardOutputName);
    }
  }
  FlushChecked(out, kStandardOutputName);
  return kDone;
}

int RunWrite(const Session& session, const WriteOptions& options, std::ostream&,
             std::ostream& err) {
  const ParamImage image = ImageOfFile(options, session.decimalSeparator, err);
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  WriteAndReadBack(*device, options.channel, image, session.decimalSeparator);
  return kDone;
}

int RunGet(const Session& session, const GetOptions& options, std::ostream& out,
           std::ostream& err) {
  std::vector<std::size_t> rows;
  for (const std::string& key : options.keys) rows.push_back(RowOfKey(key));
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamImage image = Required(device->ReadParams(options.channel)).image;
  const auto texts = ParamTexts(image, session.decimalSeparator);
  for (const std::size_t row : rows) {
    out << ParamRows()[row].caption << '\t' << texts[row] << '\n';
    ThrowIfNotWritten(out, kStandardOutputName);
  }
  FlushChecked(out, kStandardOutputName);
  return kDone;
}

namespace {

// Every key known, none twice, and every text converted before anything is
// sent: the texts by row, nothing where the row is to keep what it holds.
std::array<std::optional<std::string>, 15> TextsToSet(const SetOptions& options,
                                                      char decimalSeparator) {
  std::array<std::optional<std::string>, 15> texts;
  for (const std::string& assignment : options.assignments) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      throw CommandFailure(kBadInput, "not KEY=TEXT: " + Quoted(assignment));
    }
    const std::string key = assignment.substr(0, equals);
    const std::size_t row = RowOfKey(key);
    if (texts[row]) {
      throw CommandFailure(kBadInput,
                           "the key " + Quoted(key) + " is given twice; nothing was sent");
    }
    const std::string text = assignment.substr(equals + 1);
    ParamImage scratch{};
    try {
      StoreFieldText(scratch, ParamRows()[row], text, decimalSeparator);
    } catch (const ConversionError& error) {
      throw CommandFailure(kBadInput, RowFailure("set", row + 1) + error.what());
    }
    texts[row] = text;
  }
  return texts;
}

}  // namespace

// Only the named rows change: the rest go back as the registers were read,
// not as their texts would convert ("02.5" for a 2.5123 the device holds).
int RunSet(const Session& session, const SetOptions& options, std::ostream&, std::ostream& err) {
  const auto newTexts = TextsToSet(options, session.decimalSeparator);
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamImage held = Required(device->ReadParams(options.channel)).image;
  const ParamImage image = EditedParamImage(held, newTexts, session.decimalSeparator);
  const auto heldTexts = ParamTexts(held, session.decimalSeparator);
  std::vector<std::string> texts(heldTexts.begin(), heldTexts.end());
  for (std::size_t row = 0; row < newTexts.size(); ++row) {
    if (newTexts[row]) texts[row] = *newTexts[row];
  }
  WarnOfChangedName("set", texts, image, session.decimalSeparator, err);
  WriteAndReadBack(*device, options.channel, image, session.decimalSeparator);
  return kDone;
}

int RunVerify(const Session& session, const WriteOptions& options, std::ostream&,
              std::ostream& err) {
  const ParamImage image = ImageOfFile(options, session.decimalSeparator, err);
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamImage held = Required(device->ReadParams(options.channel)).image;
  const auto rows = DifferentRows(image, held);
  for (const std::size_t row : rows) {
    const FieldSpec& field = ParamRows()[row];
    err << "row " << row + 1 << " " << Quoted(field.caption) << ": file "
        << Quoted(FieldText(image, field, session.decimalSeparator)) << ", device "
        << Quoted(FieldText(held, field, session.decimalSeparator)) << '\n';
  }
  if (rows.empty()) return kDone;
  throw CommandFailure(kDeviceFailed, "channel " + std::to_string(options.channel) +
                                          " differs from " + FileName(options.file) + " in " +
                                          std::to_string(rows.size()) + " row(s)");
}

}  // namespace zorit::cli
