// zorit.exe run as a Windows process against the simulated device behind a
// COM port (under Wine, a pseudo-terminal that the test runner maps to COM20
// and above): one table of subcommand runs, each checked for its exit status,
// its standard output and its messages. What the device received is checked
// through zorit itself: a write is followed by a second run that reads back.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "device/param_file.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "tests/cli/factory_channel.h"
#include "tests/link/sim_ports.h"

namespace zorit {
namespace {

using cli::testing::kChannel1Table;
using cli::testing::Substituted;
using testing::SimulatedDevicePort;

// Generous: a run's requests go at least 300 ms apart and it shares two cores
// with Wine and other test programs.
constexpr DWORD kRunLimitMilliseconds = 60'000;

// The runner maps no port below COM20, and Wine has none of its own there.
constexpr const char* kMissingPort = "COM19";

// A set to write: channel 1 with another upper threshold, heating time and
// name, in the point form the file keeps.
const std::vector<std::string> kNewTexts = {"1",   "1",    "3.0", "1.0",  "0.0",
                                            "0.0", "1",    "300", "2.5",  "4.4",
                                            "Мет", "0.05", "620", "1180", "1610"};

// The same set as zorit reads it back with a point separator.
const std::string kNewChannel1Table =
    "Тип канала\t1\n"
    "Период изм., сек\t1\n"
    "Верхний порог 2\t03.0\n"
    "Верхний порог 1\t01.0\n"
    "Ниж. порог 1\t00.0\n"
    "Ниж. порог 2\t00.0\n"
    "Тип термокомп.\t1\n"
    "Время нагрева, мс\t300\n"
    "Кал. конц.\t02.5\n"
    "Кал. конц. 2\t04.4\n"
    "Название\tМет\n"
    "Округление\t00.05\n"
    "АЦП кал. нуля\t620\n"
    "АЦП кал. знач.\t1180\n"
    "АЦП кал. знач.2\t1610\n";

std::string GoodFile() {
  return WriteParamFile({"2026-12-15T10:04:05+03:00", "Мет", kNewTexts}, '.');
}

// How the simulated device behaves during the run.
enum class Device {
  Normal,
  Silent,         // answers nothing
  HeldByAnother,  // another program has the port open
};

struct ZoritRun {
  const char* name;
  std::vector<std::string> args = {};  // {port} and {file} stand for this run's
  Device device = Device::Normal;
  std::string file = {};  // written to {file} before the run, when not empty
  int status = 0;
  std::string out = {};  // the whole standard output, or with outIsPattern a regular expression
  bool outIsPattern = false;
  std::string errHas = {};                 // a part of standard error
  std::vector<std::string> readBack = {};  // a second run after a successful first
  std::string readBackOut = {};            // its whole standard output
};

void PrintTo(const ZoritRun& run, std::ostream* os) {
  *os << run.name;
}

struct RunResult {
  bool timedOut = false;
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument as the C run-time splits the command line again: quoted, with
// the backslashes before a quote (or before the closing one) doubled.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// zorit.exe lies beside this test program (the build puts both there).
std::filesystem::path ZoritProgram() {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(length);
  return std::filesystem::path(self).parent_path() / "zorit.exe";
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An inheritable handle for the child's standard streams.
HANDLE InheritableFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct ProcessEnd {
  bool timedOut = false;
  DWORD exitCode = 0;
};

// Runs zorit.exe with args on these standard handles, and ends it when it
// outlasts the limit.
ProcessEnd RunWithHandles(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err,
                          DWORD creationFlags) {
  const std::filesystem::path program = ZoritProgram();
  std::wstring commandLine = Quoted(program.wstring());
  for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProcessEnd end;
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, creationFlags,
                      nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << program.string() << ": error " << GetLastError();
    return end;
  }
  if (WaitForSingleObject(process.hProcess, kRunLimitMilliseconds) == WAIT_TIMEOUT) {
    end.timedOut = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &end.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return end;
}

// Runs zorit.exe with args, its output and messages into files of dir.
RunResult RunZorit(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const std::filesystem::path outPath = dir / "out.txt";
  const std::filesystem::path errPath = dir / "err.txt";
  const HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  const ProcessEnd end = RunWithHandles(args, in, out, err, CREATE_NO_WINDOW);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);

  RunResult result;
  result.timedOut = end.timedOut;
  result.exitCode = end.exitCode;
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  return result;
}

std::vector<std::string> Substituted(const std::vector<std::string>& args, const std::string& port,
                                     const std::string& file) {
  std::vector<std::string> done;
  for (const std::string& arg : args) done.push_back(Substituted(arg, port, file));
  return done;
}

class ZoritRuns : public ::testing::TestWithParam<ZoritRun> {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("zorit-" + std::to_string(GetCurrentProcessId()) + "-" + GetParam().name);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;
};

TEST_P(ZoritRuns, ExitStatusOutputAndMessages) {
  const ZoritRun& run = GetParam();
  const std::optional<std::string> port =
      SimulatedDevicePort(run.device == Device::Silent ? "silent" : "none", 0);
  ASSERT_TRUE(port) << "no simulated device in ZORIT_SIM_PORTS; run through cmake/wine-run";
  const std::string file = (dir_ / "params.json").string();
  if (!run.file.empty()) std::ofstream(dir_ / "params.json", std::ios::binary) << run.file;

  // Held through the port layer, as the panel holds it.
  PortDescriptor otherProgram = kNoPort;
  if (run.device == Device::HeldByAnother) {
    ASSERT_EQ(OpenPort(otherProgram, PortPathFromName(*port)), kPortOpen);
  }
  const RunResult result = RunZorit(Substituted(run.args, *port, file), dir_);
  ClosePort(otherProgram);

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, static_cast<DWORD>(run.status)) << result.err;
  if (run.outIsPattern) {
    EXPECT_TRUE(std::regex_match(result.out, std::regex(run.out))) << result.out;
  } else {
    EXPECT_EQ(result.out, run.out);
  }
  EXPECT_NE(result.err.find(run.errHas), std::string::npos) << result.err;

  if (run.readBack.empty()) return;
  const RunResult readBack = RunZorit(Substituted(run.readBack, *port, file), dir_);
  ASSERT_FALSE(readBack.timedOut);
  EXPECT_EQ(readBack.exitCode, 0u) << readBack.err;
  EXPECT_EQ(readBack.out, run.readBackOut);
}

// A console of this test's own, as a shell's window would give zorit; gone
// again with the test.
class OnAConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    // Wine's console window needs a display; without one the console has no
    // code page and takes no text. The run on Xvfb requires it.
    if (GetConsoleOutputCP() == 0) {
      if (std::getenv("ZORIT_CONSOLE_REQUIRED") != nullptr) FAIL() << "no console";
      GTEST_SKIP() << "no console here (Wine without a display)";
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    FreeConsole();
  }

  // Runs zorit.exe with its output and messages on the console; its exit status.
  DWORD RunOnConsole(const std::vector<std::string>& args) {
    const ProcessEnd end = RunWithHandles(args, INVALID_HANDLE_VALUE, screen_, screen_, 0);
    EXPECT_FALSE(end.timedOut);
    return end.exitCode;
  }

  // Everything the console shows, row after row.
  std::wstring Screen() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return {};
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), cells, COORD{0, 0}, &read);
    text.resize(read);
    return text;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

// The help names the device in Cyrillic: every letter reaches the console as
// it is, none as a replacement character, and the console's code page is the
// shell's again once zorit has ended.
TEST_F(OnAConsole, CyrillicArrivesWholeAndTheCodePageIsGivenBack) {
  constexpr UINT kShellCodePage = 866;
  ASSERT_TRUE(SetConsoleOutputCP(kShellCodePage));
  EXPECT_EQ(RunOnConsole({"--help"}), 0u);
  const std::wstring screen = Screen();
  EXPECT_NE(screen.find(L"The \u0417\u043e\u0440\u0438\u0442 2V gas detector"), std::wstring::npos)
      << "the console shows no \"Зорит\"";
  EXPECT_EQ(screen.find(L'\uFFFD'), std::wstring::npos) << "a letter arrived in pieces";
  EXPECT_EQ(GetConsoleOutputCP(), kShellCodePage);
}

const std::string kMissingPortPath = PortPathFromName(kMissingPort);

std::string RunName(const ::testing::TestParamInfo<ZoritRun>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Subcommands, ZoritRuns,
    ::testing::Values(
        ZoritRun{.name = "ReadChannel1",
                 .args = {"--port", "{port}", "--decimal-separator", ",", "read", "-c", "1"},
                 .out = kChannel1Table},
        ZoritRun{
            .name = "ReadChannel2AsAFile",
            .args = {"read", "--channel", "2", "--json", "--port", "{port}"},
            .out =
                R"(\{\n  "format": "zorit-parameters",\n  "version": 1,\n  "saved": "[-0-9T:+]+",\n  "device": "Окс",\n  "rows": \[\n[\s\S]*\]\n\}\n)",
            .outIsPattern = true},
        ZoritRun{.name = "WriteAndReadBack",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", "."},
                 .file = GoodFile(),
                 .readBack = {"-p", "{port}", "--decimal-separator", ".", "read", "-c", "1"},
                 .readBackOut = kNewChannel1Table},
        ZoritRun{.name = "RefusedFileWritesNothing",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = "Тип канала=1\n",
                 .status = 2,
                 .errHas = "not a JSON file",
                 .readBack = {"-p", "{port}", "--decimal-separator", ",", "read", "-c", "1"},
                 .readBackOut = kChannel1Table},
        ZoritRun{.name = "PollThreeRoundsToStandardOutput",
                 .args = {"-p", "{port}", "poll", "-n", "3", "-i", "200ms"},
                 .out = "(время,[^\n]*\r\n)([^\n]*,(1,CH4|2,Окс),OK,[^\n]*\r\n){6}",
                 .outIsPattern = true},
        ZoritRun{.name = "CalibrateZeroAtOnce",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero"},
                 .out = "АЦП кал. нуля\t[0-9]+\n",
                 .outIsPattern = true},
        ZoritRun{.name = "CalibrateValue2OnChannel2AtOnce",
                 .args = {"-p", "{port}", "calibrate", "-c", "2", "value2"},
                 .out = "АЦП кал. знач.2\t[0-9]+\n",
                 .outIsPattern = true},
        ZoritRun{.name = "MissingPort",
                 .args = {"-p", kMissingPort, "read", "-c", "1"},
                 .status = 3,
                 .errHas = "no such port: " + kMissingPortPath},
        ZoritRun{.name = "BusyPort",
                 .args = {"-p", "{port}", "read", "-c", "1"},
                 .device = Device::HeldByAnother,
                 .status = 3,
                 .errHas = "the port is busy"},
        ZoritRun{.name = "DeviceDoesNotAnswer",
                 .args = {"-p", "{port}", "read", "-c", "2"},
                 .device = Device::Silent,
                 .status = 1,
                 .errHas = "чтение параметров, канал 2: нет ответа"}),
    RunName);

#ifdef ZORIT_WITH_RECORDS
INSTANTIATE_TEST_SUITE_P(
    Records, ZoritRuns,
    ::testing::Values(
        // A checked step kept in a records file (SQLite) of the test's own:
        // the record's number is the one the file gave it.
        ZoritRun{.name = "CalibrateZeroRecorded",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--record", "--tag",
                          "КС-12", "--records", "{file}", "--wait-stable", "1s", "--interval",
                          "250ms", "--timeout", "20s"},
                 .out = "АЦП кал. нуля\t[0-9]+\nпосле калибровки\t-?[0-9.,]+\nзапись\t1\n",
                 .outIsPattern = true}),
    RunName);
#endif

}  // namespace
}  // namespace zorit
