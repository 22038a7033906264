// The line note on Windows: a file in the user's temporary folder, named by
// the port's name (COM5).

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "link/line_note.h"

namespace zorit::line_note_file {
namespace {

// The shared interface carries the file as an integer; Open casts the HANDLE to it and this casts
// it back.
HANDLE AsHandle(std::intptr_t file) {
  return reinterpret_cast<HANDLE>(file);
}

// COM5 out of COM5, \\.\COM5 or \\.\com5; only letters and digits are kept,
// so the name never leaves the folder.
std::string PortKey(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string key = slash == std::string::npos ? path : path.substr(slash + 1);
  // The character is taken as unsigned because isalnum is undefined for negative values other than
  // EOF.
  std::erase_if(key, [](unsigned char c) { return std::isalnum(c) == 0; });
  std::ranges::transform(key, key.begin(), [](unsigned char c) { return std::toupper(c); });
  return key;
}

}  // namespace

std::string NameFor(PortDescriptor, const std::string& path, const PortIdentity&) {
  const std::string key = PortKey(path);
  std::array<char, MAX_PATH + 1> folder{};
  const DWORD length = GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; neither
  // leaves a usable folder. On success the path ends in a backslash, so the file name is appended
  // directly.
  if (key.empty() || length == 0 || length > MAX_PATH) return {};
  return std::string(folder.data(), length) + "zorit-line-" + key;
}

std::intptr_t Open(const std::string& name) {
  // Full sharing lets two programs hold the same note and lets one delete it while the other has
  // it open. OPEN_ALWAYS keeps the content of an existing file, which UnansweredRequest then
  // reads.
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoFile;
  return reinterpret_cast<std::intptr_t>(file);
}

std::optional<NoteText> Read(std::intptr_t file) {
  if (file == kNoFile) return std::nullopt;
  NoteText text{};
  // The zeroed offset makes the read start at the beginning of the file, wherever the last read or
  // write ended.
  OVERLAPPED at{};
  DWORD got = 0;
  // A note just created is empty and gives nothing here. The array is zeroed and one longer than
  // the read, which keeps the text NUL-terminated.
  if (!ReadFile(AsHandle(file), text.data(), static_cast<DWORD>(kNoteLength), &got, &at) ||
      got == 0) {
    return std::nullopt;
  }
  return text;
}

void Write(std::intptr_t file, const NoteText& text) {
  if (file == kNoFile) return;
  OVERLAPPED at{};
  DWORD written = 0;
  WriteFile(AsHandle(file), text.data(), static_cast<DWORD>(kNoteLength), &written, &at);
}

void Close(std::intptr_t file) {
  if (file != kNoFile) CloseHandle(AsHandle(file));
}

void Remove(const std::string& name) {
  if (!name.empty()) DeleteFileA(name.c_str());
}

}  // namespace zorit::line_note_file
