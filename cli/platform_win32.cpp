#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace zorit::cli {

namespace {

// Text for a console goes to it as UTF-16 through WriteConsoleW: the C
// run-time hands UTF-8 to the console a byte at a time, and a console shows a
// byte that is only part of a letter as a replacement character. Kept until a
// line ends or the stream is flushed; a letter cut at the end waits for the
// rest of its bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n') WriteCompleteLetters();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.find('\n') != std::string::npos) WriteCompleteLetters();
    return count;
  }

  int sync() override {
    WriteCompleteLetters();
    return 0;
  }

 private:
  // The length of text without a UTF-8 sequence cut short at its end.
  static std::size_t CompleteLength(const std::string& text) {
    std::size_t start = text.size();
    std::size_t back = 0;
    while (start > 0 && back < 4) {
      --start;
      ++back;
      const auto byte = static_cast<unsigned char>(text[start]);
      if ((byte & 0xC0) != 0x80) {
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? start : text.size();
      }
    }
    return text.size();
  }

  void WriteCompleteLetters() {
    const std::size_t complete = CompleteLength(pending_);
    if (complete == 0) return;
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(complete), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(complete), wide.data(),
                        length);
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, complete);
  }

  HANDLE console_;
  std::string pending_;
};

// What the console was before this program changed it, put back at exit:
// the console belongs to the shell that started the program.
struct ConsoleBefore {
  UINT outputCodePage = 0;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD outputMode = 0;
  HANDLE error = INVALID_HANDLE_VALUE;
  DWORD errorMode = 0;
  std::streambuf* coutBuffer = nullptr;
  std::streambuf* cerrBuffer = nullptr;
};
ConsoleBefore before;

void RestoreConsole() {
  std::cout.flush();
  std::cerr.flush();
  if (before.coutBuffer != nullptr) std::cout.rdbuf(before.coutBuffer);
  if (before.cerrBuffer != nullptr) std::cerr.rdbuf(before.cerrBuffer);
  if (before.output != INVALID_HANDLE_VALUE) SetConsoleMode(before.output, before.outputMode);
  if (before.error != INVALID_HANDLE_VALUE) SetConsoleMode(before.error, before.errorMode);
  if (before.outputCodePage != 0) SetConsoleOutputCP(before.outputCodePage);
}

// When handle is a console: escape sequences understood, and the stream's
// text written to it as UTF-16. Returns the stream's former buffer, or null.
std::streambuf* WriteToConsole(HANDLE handle, std::ostream& stream, HANDLE& saved,
                               DWORD& savedMode) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return nullptr;
  saved = handle;
  savedMode = mode;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  // Never freed: the stream goes back to its own buffer at exit, and a
  // buffer freed earlier could still be written to by a destructor.
  auto* buffer = new ConsoleBuffer(handle);
  return stream.rdbuf(buffer);
}

}  // namespace

bool PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode) && !GetConsoleMode(error, &mode)) return true;
  // A console: whatever still goes through the C run-time (CLI11's help, for
  // one) is read as UTF-8 too.
  before.outputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  before.coutBuffer = WriteToConsole(output, std::cout, before.output, before.outputMode);
  before.cerrBuffer = WriteToConsole(error, std::cerr, before.error, before.errorMode);
  std::atexit(RestoreConsole);
  return true;
}

// A write to a pipe whose reader has gone fails with EPIPE (ERROR_NO_DATA).
bool StandardOutputReaderGone(int error) {
  return error == EPIPE;
}

// Read in chunks, the interruption looked at between them.
InputRead ReadInputFile(const std::string& file, std::size_t limit) {
  InputRead read;
  std::ifstream opened;
  std::istream* in = &std::cin;
  if (file != "-") {
    errno = 0;
    opened.open(file, std::ios::binary);
    if (!opened) {
      read.error = errno != 0 ? errno : ENOENT;
      return read;
    }
    in = &opened;
  }
  char buffer[65536];
  while (!Interrupted()) {
    in->read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in->gcount());
    if (read.text.size() + got > limit) {
      read.tooLarge = true;
      return read;
    }
    read.text.append(buffer, got);
    if (!*in) {
      if (!in->eof()) read.error = errno != 0 ? errno : EIO;
      return read;
    }
  }
  read.interrupted = true;
  return read;
}

bool StandardOutputIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

// A console or pipe cannot be waited on with a timeout as a descriptor can:
// the line is read as it comes, and the readings wait meanwhile.
InputLine WaitForInputLine(std::chrono::milliseconds) {
  std::string line;
  return std::getline(std::cin, line) ? InputLine::kLine : InputLine::kEnded;
}

}  // namespace zorit::cli
