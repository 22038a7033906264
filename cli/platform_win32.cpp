#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace zorit::cli {

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetConsoleMode(output, &mode)) {
    SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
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

// Opens the port once more to learn what Windows says about it; a COM port
// held by another program answers "access denied". Wine opens it again all
// the same: there the port layer refused it only because another program of
// ours holds the port's named object, so it is busy as well.
std::string WhyPortDidNotOpen(const std::string& path) {
  const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (port != INVALID_HANDLE_VALUE) {
    CloseHandle(port);
    return "the port is busy: another program holds " + path;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such port: " + path;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "the port is busy: another program holds " + path;
    default:
      return "could not open " + path;
  }
}

}  // namespace zorit::cli
