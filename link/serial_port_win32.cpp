// The port layer on Windows: the Win32 communications functions on a handle
// opened without overlapped I/O, so every read and write blocks until its
// time-out at most.

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "link/serial_port.h"

namespace zorit {

namespace {

constexpr DWORD kLineSpeed = CBR_115200;
constexpr BYTE kDataBits = 8;

// Each of the five time-outs: a read of what is waiting returns at once, and
// a write of n bytes ends after 2 ms per byte plus 2 ms at the latest, so a
// stuck line never hangs the caller.
constexpr DWORD kTimeoutMilliseconds = 2;

// Only a recommendation to the driver; the longest reply is 57 bytes.
constexpr DWORD kQueueBytes = 500;

// The flow-control characters and limits stay at their usual values; with
// flow control off they have no effect.
constexpr WORD kXonLimit = 2048;
constexpr WORD kXoffLimit = 512;
constexpr char kXonChar = 0x11;
constexpr char kXoffChar = 0x13;
constexpr char kEofChar = 0x1A;

HANDLE AsHandle(PortDescriptor port) {
  return reinterpret_cast<HANDLE>(port);
}

PortDescriptor AsDescriptor(HANDLE handle) {
  return reinterpret_cast<PortDescriptor>(handle);
}

// Every field of the line settings; the rest of the DCB stays as the port
// reported it.
void SetLineFields(DCB& dcb) {
  dcb.BaudRate = kLineSpeed;
  dcb.ByteSize = kDataBits;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  dcb.XonLim = kXonLimit;
  dcb.XoffLim = kXoffLimit;
  dcb.XonChar = kXonChar;
  dcb.XoffChar = kXoffChar;
  dcb.ErrorChar = 0;
  dcb.EofChar = kEofChar;
  dcb.EvtChar = 0;
}

// Windows' serial drivers open a port for one handle only, whatever the share
// mode asks. Wine opens the terminal behind a COM port as often as asked, so
// a named object per port, held as long as the port is open, keeps a second
// open out there as well: by another program or by this one.
class PortGuards {
 public:
  bool Take(PortDescriptor port, const std::string& path) {
    const std::scoped_lock lock(mutex_);
    const auto free = std::ranges::find(guards_, kNoPort, &Guard::port);
    if (free == guards_.end()) return false;
    const HANDLE guard = CreateMutexA(nullptr, FALSE, GuardName(path).c_str());
    if (guard == nullptr) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(guard);
      return false;
    }
    *free = Guard{port, guard};
    return true;
  }

  // True when the port held a guard, that is, it was open until now.
  bool Release(PortDescriptor port) {
    const std::scoped_lock lock(mutex_);
    const auto held = std::ranges::find(guards_, port, &Guard::port);
    if (held == guards_.end()) return false;
    CloseHandle(held->guard);
    *held = Guard{};
    return true;
  }

 private:
  struct Guard {
    PortDescriptor port = kNoPort;
    HANDLE guard = nullptr;
  };

  // One name per port, however its path is spelled: object names are case
  // sensitive and may hold no backslash after the namespace.
  static std::string GuardName(const std::string& path) {
    std::string name = "Global\\zorit-serial-port:";
    for (const char c : path) {
      name.push_back(c == '\\' ? '/'
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
  }

  // More ports than any program of this project holds at once.
  static constexpr std::size_t kMaxOpenPorts = 16;
  std::mutex mutex_;
  std::array<Guard, kMaxOpenPorts> guards_{};
};

PortGuards& Guards() {
  static PortGuards guards;
  return guards;
}

bool ApplyLineSettings(HANDLE port) {
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  // A port that cannot report its settings refuses them too, so the result
  // of the read is left to SetCommState to tell.
  GetCommState(port, &dcb);
  SetLineFields(dcb);
  return SetCommState(port, &dcb) != FALSE;
}

bool ApplyTimeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kTimeoutMilliseconds;
  timeouts.ReadTotalTimeoutMultiplier = kTimeoutMilliseconds;
  timeouts.ReadTotalTimeoutConstant = kTimeoutMilliseconds;
  timeouts.WriteTotalTimeoutMultiplier = kTimeoutMilliseconds;
  timeouts.WriteTotalTimeoutConstant = kTimeoutMilliseconds;
  return SetCommTimeouts(port, &timeouts) != FALSE;
}

// The transactions wait for a reply in 1 ms sleeps, and at the default
// timer resolution of 15.6 ms each of those sleeps lasts a whole tick: an
// exchange would end up to 15 ms after its reply came in. While a port is
// open the timer is asked for 1 ms steps. Each successful open asks once and
// its close gives the request back (Windows counts them); an open that fails
// never asks, and a second close of the same port gives nothing back.
// Windows may still run the timer slower, for example for a minimised
// window, so the reply wait does not count on these steps for its length:
// it reads the steady clock (modbus_rtu.cpp).
constexpr UINT kTimerResolutionMilliseconds = 1;

// Gives up the guard and the handle of a port whose open failed.
void CloseFailedOpen(PortDescriptor& slot) {
  Guards().Release(slot);
  CloseHandle(AsHandle(slot));
  slot = kNoPort;
}

void Tell(OpenRefusal* refusal, OpenRefusal why) {
  if (refusal != nullptr) *refusal = why;
}

// A port in use answers "access denied" on Windows: the driver allows one
// handle, whoever asks.
OpenRefusal RefusalOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return OpenRefusal::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenRefusal::Busy;
    default:
      return OpenRefusal::Failed;
  }
}

}  // namespace

int OpenPort(PortDescriptor& slot, const std::string& path, OpenRefusal* refusal) {
  // Share mode 0: while this handle is open no other handle, of this process
  // or another, can open the port.
  const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  slot = AsDescriptor(port);
  if (port == INVALID_HANDLE_VALUE) {
    Tell(refusal, RefusalOfError(GetLastError()));
    return kPortOpenFailed;
  }
  if (!Guards().Take(slot, path)) {
    CloseHandle(port);
    slot = kNoPort;
    Tell(refusal, OpenRefusal::Busy);
    return kPortOpenFailed;
  }
  if (!ApplyLineSettings(port)) {
    CloseFailedOpen(slot);
    Tell(refusal, OpenRefusal::SettingsRefused);
    return kPortSettingsRefused;
  }
  if (!ApplyTimeouts(port)) {
    CloseFailedOpen(slot);
    Tell(refusal, OpenRefusal::TimeoutsRefused);
    return kPortTimeoutsRefused;
  }
  SetupComm(port, kQueueBytes, kQueueBytes);
  // Last, so nothing the device sent before or during the set-up is taken
  // for a reply.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  timeBeginPeriod(kTimerResolutionMilliseconds);
  Tell(refusal, OpenRefusal::None);
  return kPortOpen;
}

// A COM port's name is its identity on Windows: the system keeps the name
// of an adapter plugged back, and no other terminal takes it.
PortIdentity IdentifyPort(PortDescriptor, const std::string&) {
  return {};
}

int ReopenPort(PortDescriptor& slot, const std::string& path, const PortIdentity&,
               OpenRefusal* refusal) {
  return OpenPort(slot, path, refusal);
}

void ClosePort(PortDescriptor& slot) {
  if (slot == kNoPort) return;
  // Only an open that succeeded leaves its guard held, and only the first
  // close finds it: each successful open's timer request goes back once.
  if (Guards().Release(slot)) timeEndPeriod(kTimerResolutionMilliseconds);
  CloseHandle(AsHandle(slot));
  slot = kNoPort;
}

void WriteFrame(PortDescriptor port, std::span<const std::uint8_t> frame) {
  DWORD written = 0;
  WriteFile(AsHandle(port), frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
}

std::optional<std::size_t> WaitingByteCount(PortDescriptor port) {
  DWORD errors = 0;
  COMSTAT status{};
  if (ClearCommError(AsHandle(port), &errors, &status) == FALSE) return std::nullopt;
  return std::size_t{status.cbInQue};
}

std::size_t ReadWaiting(PortDescriptor port, std::span<std::uint8_t> buffer) {
  DWORD got = 0;
  if (ReadFile(AsHandle(port), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ==
      FALSE) {
    return 0;
  }
  return got;
}

// Windows tells no hang-up apart: a pulled USB adapter makes every status
// call on its handle fail, and that is the loss the panel can see.
LineLoss PortLost(PortDescriptor port) {
  if (port == kNoPort) return LineLoss::None;
  DWORD errors = 0;
  COMSTAT status{};
  return ClearCommError(AsHandle(port), &errors, &status) == FALSE ? LineLoss::IoError
                                                                   : LineLoss::None;
}

void DiscardWaiting(PortDescriptor port) {
  PurgeComm(AsHandle(port), PURGE_RXCLEAR);
}

void SleepFully(std::chrono::milliseconds duration) {
  Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace zorit
