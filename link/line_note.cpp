/*
 * Keeps the time of a port's last unanswered request as one number in a file. Open takes the file
 * up, RequestSent stores a time, Answered overwrites it with zero, and Close removes the file only
 * when no request is outstanding, which answered_ remembers between the calls.
 */
#include "link/line_note.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zorit {
namespace {

constexpr std::int64_t kAllAnswered = 0;

std::optional<std::int64_t> NumberOf(const line_note_file::NoteText& text) {
  char* end = nullptr;
  errno = 0;
  // strtoll skips the padding spaces and stops at the newline. It leaves errno alone on success,
  // hence the reset before it.
  const long long value = std::strtoll(text.data(), &end, 10);
  if (errno != 0 || end == text.data()) return std::nullopt;
  return value;
}

line_note_file::NoteText TextOf(std::int64_t value) {
  line_note_file::NoteText text{};
  // Twenty columns and the newline fill kNoteLength exactly, so a short 0 leaves no digits of a
  // longer time behind.
  std::snprintf(text.data(), text.size(), "%20lld\n", static_cast<long long>(value));
  return text;
}

std::int64_t Ticks(LinkTime time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

LineNote::~LineNote() {
  Close();
}

void LineNote::Open(PortDescriptor port, const std::string& path, const PortIdentity& identity) {
  // Must come before name_ changes, as Close removes the old note by that name.
  Close();
  name_ = line_note_file::NameFor(port, path, identity);
  if (name_.empty()) return;
  file_ = line_note_file::Open(name_);
  answered_ = !UnansweredRequest().has_value();
}

void LineNote::Close() {
  if (file_ == line_note_file::kNoFile) return;
  line_note_file::Close(file_);
  file_ = line_note_file::kNoFile;
  if (answered_) line_note_file::Remove(name_);
}

std::optional<LinkTime> LineNote::UnansweredRequest() const {
  const auto text = line_note_file::Read(file_);
  const std::optional<std::int64_t> ticks = text ? NumberOf(*text) : std::nullopt;
  if (!ticks || *ticks <= kAllAnswered) return std::nullopt;
  const LinkTime sent{
      std::chrono::duration_cast<LinkTime::duration>(std::chrono::nanoseconds(*ticks))};
  // The steady clock starts again with the machine: a time still to come
  // was written before the machine last started, and no reply to it can come.
  if (sent > LinkNow()) return std::nullopt;
  return sent;
}

void LineNote::RequestSent(LinkTime at) {
  answered_ = false;
  Store(Ticks(at));
}

void LineNote::Answered() {
  answered_ = true;
  Store(kAllAnswered);
}

void LineNote::Store(std::int64_t value) {
  line_note_file::Write(file_, TextOf(value));
}

}  // namespace zorit
