#pragma once
// A small note per port, kept in a file outside the port, saying when the
// last request on it went out whose reply had not come when its program
// stopped listening. Modbus RTU carries no transaction number: such a reply
// may still arrive a while later and would pass for the answer to whatever
// request is on the line then, the next program's first one included (a
// `zorit` run after another, the panel opened just after one closed). The
// program that opens the port next reads the note and keeps its first
// request back until that reply can no longer come.
//
// The note is written before every request and cleared once the request is
// answered, so a program killed in the middle of an exchange leaves it too.
// It lives in the user's runtime folder (else the temporary folder), named
// by the port: on POSIX its device number, and for a pseudo-terminal the
// time its pair was made, as numbers are given again to new pairs; on
// Windows the port's name. A note that cannot be kept (no folder to write
// in, a file of another user under its name) keeps nothing, and the session
// still guards its own requests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/link_clock.h"
#include "link/serial_port.h"

namespace zorit {

class LineNote {
 public:
  LineNote() = default;
  ~LineNote();
  LineNote(const LineNote&) = delete;
  LineNote& operator=(const LineNote&) = delete;

  // Takes up the note of the open port at path, whose identity is given.
  void Open(PortDescriptor port, const std::string& path, const PortIdentity& identity);
  // Lets the note go; a note that says every request was answered is
  // removed, so only ports with a reply still to come leave one behind.
  void Close();

  // When the last unanswered request went out, as the note says; nothing
  // when it was answered, or when the time is not a time of this machine's
  // run (the machine started since).
  std::optional<LinkTime> UnansweredRequest() const;
  void RequestSent(LinkTime at);
  void Answered();

 private:
  void Store(std::int64_t value);

  std::intptr_t file_ = -1;
  std::string name_;
  bool answered_ = true;
};

// The platform's part: where a port's note lives, and its text read and
// written in place, whole, at the start of the file. Read, Write and Close do
// nothing with no file.
namespace line_note_file {
inline constexpr std::intptr_t kNoFile = -1;
// The note's file name for the port; empty when there is no place for it.
std::string NameFor(PortDescriptor port, const std::string& path, const PortIdentity& identity);
// Opens (creating) the note, only a plain file of this user; kNoFile else.
std::intptr_t Open(const std::string& name);
// The note is one decimal number of fixed width, so every write replaces
// it whole.
inline constexpr std::size_t kNoteLength = 21;
using NoteText = std::array<char, kNoteLength + 1>;  // with a closing NUL
// The text as read, NUL-terminated; nothing when none could be read.
std::optional<NoteText> Read(std::intptr_t file);
void Write(std::intptr_t file, const NoteText& text);
void Close(std::intptr_t file);
void Remove(const std::string& name);
}  // namespace line_note_file

}  // namespace zorit
