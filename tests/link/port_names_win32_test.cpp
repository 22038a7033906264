// The COM port list from the registry's serial device map, and the path a
// COM port name stands for.

#include <gtest/gtest.h>
#include <windows.h>

#include "link/port_names.h"

namespace zorit {
namespace {

// A serial device map of the test's own, so the machine's ports play no part.
const std::wstring kTestMap = L"SOFTWARE\\ZoritPanelTest\\SERIALCOMM";

// Gives each test a fresh registry key to fill, and removes it afterwards so that no value carries
// over into the next test.
class SerialDeviceMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // RegCreateKeyExW also creates the missing parent key, which is why TearDown deletes from
    // ZoritPanelTest downwards.
    const LSTATUS created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestMap.c_str(), 0, nullptr, 0,
                                            KEY_SET_VALUE, nullptr, &key_, nullptr);
    // A skip in SetUp keeps the test body from running, but TearDown still runs, with key_ still
    // null; hence its check.
    if (created == ERROR_ACCESS_DENIED)
      GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs an administrator";
    ASSERT_EQ(created, ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZoritPanelTest");
  }

  void AddText(const wchar_t* device, const std::wstring& port) {
    // The size is in bytes and counts the terminating null: "COM10" takes (5 + 1) * 2 = 12.
    const auto bytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(
        RegSetValueExW(key_, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), bytes),
        ERROR_SUCCESS);
  }

  HKEY key_ = nullptr;
};

// The names come from the values' data, not from the device names, and need not start with COM.
// Digits compare as a number: plain text order would put COM10 ahead of COM2.
TEST_F(SerialDeviceMap, ListsEveryPortInNaturalOrder) {
  AddText(L"\\Device\\Serial10", L"COM10");
  AddText(L"\\Device\\Serial2", L"COM2");
  AddText(L"\\Device\\VCP0", L"COM3");
  AddText(L"\\Device\\com0com10", L"CNCA0");
  EXPECT_EQ(SerialPortNames(kTestMap),
            (std::vector<std::string>{"CNCA0", "COM2", "COM3", "COM10"}));
}

TEST_F(SerialDeviceMap, SkipsValuesThatHoldNoName) {
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExW(key_, L"\\Device\\Number", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&number), sizeof(number)),
            ERROR_SUCCESS);
  AddText(L"\\Device\\Empty", L"");
  AddText(L"\\Device\\Serial4", L"COM4");
  EXPECT_EQ(SerialPortNames(kTestMap), (std::vector<std::string>{"COM4"}));
}

// Needs no fixture, as it writes nothing and so runs without administrator rights.
TEST(SerialPortNames, MissingMapGivesNoPorts) {
  EXPECT_TRUE(SerialPortNames(L"SOFTWARE\\ZoritPanelTest\\Missing").empty());
}

TEST(PortPathFromName, PrefixesTheDeviceNamespaceForEveryNumber) {
  EXPECT_EQ(PortPathFromName("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(PortPathFromName("COM10"), "\\\\.\\COM10");
}

}  // namespace
}  // namespace zorit
