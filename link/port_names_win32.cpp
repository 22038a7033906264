// The COM ports on Windows, as the serial drivers list them in the registry.

#include <windows.h>

#include <array>
#include <optional>
#include <utility>

#include "link/port_name_order.h"
#include "link/port_names.h"

namespace zorit {
namespace {

// Longer than any COM port name; a longer value is no port name and is skipped.
constexpr DWORD kNameChars = 64;
constexpr DWORD kValueNameChars = 256;

std::string Narrow(const wchar_t* text, std::size_t length) {
  std::string narrow;
  for (std::size_t i = 0; i < length && text[i] != L'\0'; ++i) {
    // Port names are plain ASCII ("COM3", "CNCA0"); anything else is not one.
    if (text[i] > 0x7F) return {};
    narrow.push_back(static_cast<char>(text[i]));
  }
  return narrow;
}

// The string data of the value at index, or nothing once the values end.
std::optional<std::string> PortNameAt(HKEY key, DWORD index, bool& more) {
  std::array<wchar_t, kValueNameChars> valueName{};
  DWORD valueNameChars = valueName.size();
  std::array<wchar_t, kNameChars> data{};
  DWORD dataBytes = sizeof(data);
  DWORD type = 0;
  const LSTATUS result = RegEnumValueW(key, index, valueName.data(), &valueNameChars, nullptr,
                                       &type, reinterpret_cast<BYTE*>(data.data()), &dataBytes);
  more = result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  std::string name = Narrow(data.data(), dataBytes / sizeof(wchar_t));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::vector<std::string> SerialPortNames(const PortListSource& source) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, source.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  bool more = true;
  for (DWORD index = 0; more; ++index) {
    if (std::optional<std::string> name = PortNameAt(key, index, more)) {
      names.push_back(std::move(*name));
    }
  }
  RegCloseKey(key);
  SortPortNamesNaturally(names);
  return names;
}

std::string PortPathFromName(std::string_view typed) {
  return "\\\\.\\" + std::string(typed);
}

std::vector<std::string> StablePortPaths(std::string_view) {
  return {};
}

}  // namespace zorit
