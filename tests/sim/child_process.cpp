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

pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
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
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::array<int, 2> MakePipe() {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  return fds;
}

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
        fds[i].fd = -1;
      }
    }
  }
  return true;
}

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

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const std::function<void(pid_t)>& started) {
  const auto deadline = Clock::now() + timeout;
  auto out = MakePipe();
  auto err = MakePipe();
  const pid_t pid = Spawn(argv, out[1], err[1]);
  if (started) started(pid);
  close(out[1]);
  close(err[1]);
  ChildResult result;
  const bool drained = Drain(out[0], err[0], result.out, result.err, deadline);
  close(out[0]);
  close(err[0]);
  const auto code = drained ? WaitForExit(pid, deadline) : std::nullopt;
  if (!code) {
    KillAndReap(pid);
    result.timedOut = true;
  } else {
    result.exitCode = *code;
  }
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

RunningChild::RunningChild(const std::vector<std::string>& argv) {
  auto out = MakePipe();
  pid_ = Spawn(argv, out[1], STDERR_FILENO);
  close(out[1]);
  outFd_ = out[0];
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    KillAndReap(pid_);
  }
  close(outFd_);
}

std::optional<std::string> RunningChild::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    pollfd fd{outFd_, POLLIN, 0};
    const int left = RemainingMs(deadline);
    if (left == 0 || poll(&fd, 1, left) <= 0) {
      return std::nullopt;
    }
    std::array<char, 512> chunk{};
    const ssize_t got = read(outFd_, chunk.data(), chunk.size());
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

void RunningChild::Signal(int signal) {
  kill(pid_, signal);
}

std::optional<int> RunningChild::Wait(std::chrono::milliseconds timeout) {
  const auto code = WaitForExit(pid_, Clock::now() + timeout);
  if (!code) {
    KillAndReap(pid_);
  }
  pid_ = -1;
  if (code && *code >= 0) {
    return code;
  }
  return std::nullopt;
}

}  // namespace zorit::sim::testing
