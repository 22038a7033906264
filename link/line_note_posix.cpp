// The line note on POSIX: a file of this user, in $XDG_RUNTIME_DIR (the
// user's own folder) or else /tmp, named by the port's device number.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "link/line_note.h"

namespace zorit::line_note_file {
namespace {

std::string Folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

}  // namespace

std::string NameFor(PortDescriptor port, const std::string&, const PortIdentity& identity) {
  struct stat status {};
  if (port == kNoPort || fstat(port, &status) != 0) return {};
  const auto device = identity.device != 0 ? identity.device : std::uint64_t{status.st_rdev};
  std::array<char, 96> name{};
  std::snprintf(name.data(), name.size(), "/zorit-line-%u-%llx-%lld",
                static_cast<unsigned>(geteuid()), static_cast<unsigned long long>(device),
                static_cast<long long>(identity.nodeMade));
  return Folder() + name.data();
}

std::intptr_t Open(const std::string& name) {
  // No link is followed, and only a plain file of this user is kept: in a
  // shared folder another user could have put anything under the name.
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kNoFile;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    close(fd);
    return kNoFile;
  }
  return fd;
}

std::optional<NoteText> Read(std::intptr_t file) {
  if (file == kNoFile) return std::nullopt;
  NoteText text{};
  if (pread(static_cast<int>(file), text.data(), kNoteLength, 0) <= 0) return std::nullopt;
  return text;
}

void Write(std::intptr_t file, const NoteText& text) {
  if (file == kNoFile) return;
  // A note that could not be written only loses its guard for the next
  // program; the exchange goes on.
  [[maybe_unused]] const ssize_t written =
      pwrite(static_cast<int>(file), text.data(), kNoteLength, 0);
}

void Close(std::intptr_t file) {
  if (file != kNoFile) close(static_cast<int>(file));
}

void Remove(const std::string& name) {
  if (!name.empty()) unlink(name.c_str());
}

}  // namespace zorit::line_note_file
