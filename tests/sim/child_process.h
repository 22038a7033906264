#pragma once
// A program run as a child process, its output collected, with a deadline.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorit::sim::testing {

struct ChildResult {
  bool timedOut = false;
  int exitCode = -1;  // -1 unless the child exited on its own
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH) to its end or until the time-out, when it
// is killed. started, when given, learns the child's process id as soon as it
// runs (to signal it from another thread while the output is collected).
ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const std::function<void(pid_t)>& started = {});

// Whether a program of that name is on PATH.
bool OnPath(const std::string& program);

// One of a child's outputs taken line by line, as it comes.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  int Fd() const { return fd_; }
  // The next line, without its newline; nothing if none came before the
  // deadline or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // What came after the last line taken.
  const std::string& Rest() const { return buffered_; }

 private:
  int fd_;
  std::string buffered_;
};

// A child left running: its standard output is read line by line.
class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& argv);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // The next line of standard output, without its newline; nothing if none
  // came before the deadline or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    return out_.ReadLine(timeout);
  }

  void Signal(int signal);

  // The exit code once it ended by itself; nothing if it did not end in time
  // (it is then killed) or was ended by a signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  LineReader out_{-1};
};

// A child answered as a person at its terminal answers it: its standard
// error, where a command asks, read line by line; lines typed to its
// standard input; its standard output kept for the end.
class DialogueChild {
 public:
  explicit DialogueChild(const std::vector<std::string>& argv);
  ~DialogueChild();
  DialogueChild(const DialogueChild&) = delete;
  DialogueChild& operator=(const DialogueChild&) = delete;

  // The next line of standard error, as RunningChild::ReadLine.
  std::optional<std::string> ReadErrorLine(std::chrono::milliseconds timeout);
  // The line and its end typed to standard input.
  void Type(const std::string& line);
  // Standard input closed, the outputs read to their end and the exit
  // awaited, as RunChild does; standard error whole, the lines read before
  // included.
  ChildResult Finish(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  LineReader err_{-1};
  std::string errRead_;
};

}  // namespace zorit::sim::testing
