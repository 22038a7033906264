// read and write: a channel's parameter table out to standard output, and a
// parameter file in to the device, checked whole before anything is sent and
// read back after.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/platform.h"
#include "device/block_fields.h"
#include "device/conversion_errors.h"
#include "device/measurement_csv.h"
#include "device/param_file.h"
#include "link/port_names.h"

namespace zorit::cli {
namespace {

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string FileName(const std::string& file) {
  return file == "-" ? std::string("standard input") : file;
}

// A parameter file is a few kilobytes: anything past this is not one, and is
// not read on until memory runs out (/dev/zero, a recording given by mistake).
constexpr std::size_t kLargestFile = 1024 * 1024;

std::string WholeFile(const std::string& file) {
  const InputRead read = ReadInputFile(file, kLargestFile);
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

// A float text as the file has it: the separator in use and the point
// exchanged back.
std::string AsInFile(std::string text, char decimalSeparator) {
  if (decimalSeparator == '.') return text;
  for (char& c : text) {
    if (c == decimalSeparator) {
      c = '.';
    } else if (c == '.') {
      c = decimalSeparator;
    }
  }
  return text;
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
  ParamFile file;
  try {
    file = ReadParamFile(WholeFile(options.file), decimalSeparator);
  } catch (const ParamFileError& error) {
    throw CommandFailure(kBadInput, name + ": " + error.what());
  }
  std::size_t row = 0;
  try {
    const ParamImage image = ParamImageFromTexts(
        std::span<const std::string, 15>(file.texts.data(), 15), decimalSeparator, &row);
    WarnOfChangedName(name, file.texts, image, decimalSeparator, err);
    return image;
  } catch (const FloatConversionError&) {
    // The file keeps a point whatever the separator, and the texts come here
    // with the two exchanged: the message quotes the text as the file has it.
    throw CommandFailure(
        kBadInput,
        RowFailure(name, row) +
            FloatConversionError(AsInFile(file.texts[row - 1], decimalSeparator)).what());
  } catch (const ConversionError& error) {
    throw CommandFailure(kBadInput, RowFailure(name, row) + error.what());
  }
}

unsigned RegistersOf(FieldKind kind) {
  return kind == FieldKind::Int16 ? 1 : 2;
}

// The first parameter row whose registers differ; the command registers,
// which the device may change by itself, do not count.
std::optional<std::size_t> FirstDifferentRow(const ParamImage& written, const ParamImage& read) {
  const auto rows = ParamRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t first = 2 * rows[i].reg;
    const std::size_t last = first + 2 * RegistersOf(rows[i].kind);
    if (!std::equal(written.begin() + first, written.begin() + last, read.begin() + first)) {
      return i;
    }
  }
  return std::nullopt;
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
  } else {
    const auto rows = ParamRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      out << rows[i].caption << '\t' << texts[i] << '\n';
  }
  out.flush();
  return kDone;
}

int RunWrite(const Session& session, const WriteOptions& options, std::ostream&,
             std::ostream& err) {
  const ParamImage image = ImageOfFile(options, session.decimalSeparator, err);
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  Required(device->WriteParams(options.channel, image));
  const ParamImage back = Required(device->ReadParams(options.channel)).image;
  if (const auto row = FirstDifferentRow(image, back)) {
    const FieldSpec& field = ParamRows()[*row];
    throw CommandFailure(
        kDeviceFailed,
        "channel " + std::to_string(options.channel) + " kept another value: row " +
            std::to_string(*row + 1) + " " + Quoted(field.caption) + " was written " +
            Quoted(FieldText(image, field, session.decimalSeparator)) + " and reads back " +
            Quoted(FieldText(back, field, session.decimalSeparator)));
  }
  return kDone;
}

}  // namespace zorit::cli
