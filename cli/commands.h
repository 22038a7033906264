#pragma once
// zorit's subcommands. Each returns its exit status or throws a
// CommandFailure with the status and the reason; data goes to out, messages
// and the trace to err.

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

namespace zorit::cli {

// What every subcommand that talks to the device shares.
struct Session {
  std::string port;  // a name from the port list or a full path
  bool trace = false;
  char decimalSeparator = '.';
};

// Where --trace goes: standard error, or nowhere.
inline std::ostream* TraceStream(const Session& session, std::ostream& err) {
  return session.trace ? &err : nullptr;
}

struct ReadOptions {
  int channel = 1;
  bool json = false;
};

struct WriteOptions {
  int channel = 1;
  std::string file;  // "-": standard input
};

struct PollOptions {
  std::chrono::milliseconds interval{1000};
  std::optional<long long> count;  // nothing: until interrupted
  std::string csvFile;             // empty: standard output
  bool overwrite = false;          // replace csvFile rather than append to it
  bool reconnect = false;          // a lost line waited for rather than ending the run
};

struct CalibrateOptions {
  int channel = 1;
  std::string kind;  // zero, value, value2
  std::optional<std::chrono::milliseconds> waitStable;
  double band = 0.1;
  std::chrono::milliseconds interval{1000};          // between polls while waiting
  std::optional<std::chrono::milliseconds> timeout;  // give up waiting after
};

int RunPorts(std::ostream& out);
int RunRead(const Session& session, const ReadOptions& options, std::ostream& out,
            std::ostream& err);
int RunWrite(const Session& session, const WriteOptions& options, std::ostream& out,
             std::ostream& err);
int RunPoll(const Session& session, const PollOptions& options, std::ostream& out,
            std::ostream& err);
int RunCalibrate(const Session& session, const CalibrateOptions& options, std::ostream& out,
                 std::ostream& err);

}  // namespace zorit::cli
