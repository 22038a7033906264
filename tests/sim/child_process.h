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

// A child left running: its standard output is read line by line.
class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& argv);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // The next line of standard output, without its newline; nothing if none
  // came before the deadline or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  void Signal(int signal);

  // The exit code once it ended by itself; nothing if it did not end in time
  // (it is then killed) or was ended by a signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string buffered_;
};

}  // namespace zorit::sim::testing
