/*
 * Starts programs with fork and execvp and collects their output through pipes under a deadline.
 * RunChild does it in one call: spawn, drain both outputs, reap. RunningChild and DialogueChild
 * spread those steps over their lifetime and hand out lines through a LineReader meanwhile. In
 * both, pid_ is a child not yet reaped: Wait and Finish set it to -1, and the destructor kills and
 * reaps one still left.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zorit::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kExitPollInterval{5};

// inFd -1: the child reads this process's standard input.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd, int inFd = -1) {
  std::vector<char*> args;
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // The copies dup2 makes stay open across execvp, while the close-on-exec originals from
    // MakePipe do not. With STDERR_FILENO as errFd, as RunningChild passes it, the child shares
    // this process's standard error.
    if (inFd >= 0) dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and unflushed output copied
    // from the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  return pid;
}

// Close-on-exec keeps the child from holding pipe ends it has no use for. With the write end of
// its own standard input still open in it, closing inFd_ in Finish would bring it no end of input.
std::array<int, 2> MakePipe() {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  return fds;
}

// Rounded up, so 0.3 ms left gives 1 and not 0, which the callers take as time run out. A negative
// number would make poll wait without limit.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads from the two pipes until both end or the deadline passes.
bool Drain(int outFd, int errFd, std::string& out, std::string& err, Clock::time_point deadline) {
  std::array<pollfd, 2> fds = {{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&out, &err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int left = RemainingMs(deadline);
    if (left == 0 || poll(fds.data(), fds.size(), left) == 0) {
      return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> chunk{};
      const ssize_t got = read(fds[i].fd, chunk.data(), chunk.size());
      if (got > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips entries with a negative descriptor, and the loop ends once both are -1. The
        // caller still closes the descriptor itself.
        fds[i].fd = -1;
      }
    }
  }
  return true;
}

// Gives -1 for a child ended by a signal and nothing for one still running at the deadline. The
// child is asked about before the clock, so one already ended is reported even with no time left.
std::optional<int> WaitForExit(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
    }
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(kExitPollInterval);
  }
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The child's exit once its outputs ended (drained), within the deadline;
// else it is killed and the result says it timed out.
void AwaitExit(pid_t pid, bool drained, Clock::time_point deadline, ChildResult& result) {
  const auto code = drained ? WaitForExit(pid, deadline) : std::nullopt;
  if (!code) {
    KillAndReap(pid);
    result.timedOut = true;
  } else {
    result.exitCode = *code;
  }
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const std::function<void(pid_t)>& started) {
  const auto deadline = Clock::now() + timeout;
  auto out = MakePipe();
  auto err = MakePipe();
  const pid_t pid = Spawn(argv, out[1], err[1]);
  if (started) started(pid);
  // Unless this process drops its write ends, the pipes never report their end and Drain runs to
  // the deadline.
  close(out[1]);
  close(err[1]);
  ChildResult result;
  const bool drained = Drain(out[0], err[0], result.out, result.err, deadline);
  close(out[0]);
  close(err[0]);
  AwaitExit(pid, drained, deadline, result);
  return result;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> LineReader::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // One read can bring several lines. After "a\nb\nc" this call returns a, the next returns b
    // without reading, and c stays in buffered_ for a later read to complete or for Rest.
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    pollfd fd{fd_, POLLIN, 0};
    const int left = RemainingMs(deadline);
    if (left == 0 || poll(&fd, 1, left) <= 0) {
      return std::nullopt;
    }
    std::array<char, 512> chunk{};
    const ssize_t got = read(fd_, chunk.data(), chunk.size());
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

RunningChild::RunningChild(const std::vector<std::string>& argv) {
  auto out = MakePipe();
  pid_ = Spawn(argv, out[1], STDERR_FILENO);
  close(out[1]);
  out_ = LineReader(out[0]);
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    KillAndReap(pid_);
  }
  close(out_.Fd());
}

void RunningChild::Signal(int signal) {
  kill(pid_, signal);
}

std::optional<int> RunningChild::Wait(std::chrono::milliseconds timeout) {
  const auto code = WaitForExit(pid_, Clock::now() + timeout);
  if (!code) {
    KillAndReap(pid_);
  }
  // The child is reaped on either path, and its number may by now belong to another process.
  pid_ = -1;
  if (code && *code >= 0) {
    return code;
  }
  return std::nullopt;
}

DialogueChild::DialogueChild(const std::vector<std::string>& argv) {
  auto in = MakePipe();
  auto out = MakePipe();
  auto err = MakePipe();
  pid_ = Spawn(argv, out[1], err[1], in[0]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  inFd_ = in[1];
  outFd_ = out[0];
  err_ = LineReader(err[0]);
}

DialogueChild::~DialogueChild() {
  if (pid_ > 0) {
    KillAndReap(pid_);
  }
  for (const int fd : {inFd_, outFd_, err_.Fd()}) {
    if (fd >= 0) close(fd);
  }
}

std::optional<std::string> DialogueChild::ReadErrorLine(std::chrono::milliseconds timeout) {
  std::optional<std::string> line = err_.ReadLine(timeout);
  if (line) errRead_ += *line + '\n';
  return line;
}

// A child that has ended takes no more: the write fails rather than
// killing this process with SIGPIPE.
void DialogueChild::Type(const std::string& line) {
  const std::string typed = line + '\n';
  const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t written = write(inFd_, typed.data(), typed.size());
  signal(SIGPIPE, previous);
}

ChildResult DialogueChild::Finish(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Closing gives the child its end of input; -1 keeps the destructor from closing the descriptor
  // again.
  close(inFd_);
  inFd_ = -1;
  ChildResult result;
  std::string errRest;
  const bool drained = Drain(outFd_, err_.Fd(), result.out, errRest, deadline);
  // In the order written: lines already handed out, what err_ had read beyond them, then what
  // Drain took from the descriptor.
  result.err = errRead_ + err_.Rest() + errRest;
  AwaitExit(pid_, drained, deadline, result);
  pid_ = -1;
  return result;
}

}  // namespace zorit::sim::testing
