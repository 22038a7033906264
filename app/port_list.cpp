/*
 * Finds serial ports in a sysfs tty directory and offers them in an editable combo box. Entries
 * are grouped by name and by the hardware behind them, then listed USB adapters first, ACM next
 * and on-board ports last. The box reads the directory again each time its popup opens, keeping
 * the text already in it.
 */
#include "app/port_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace zorit::ui {
namespace {

namespace fs = std::filesystem;

// The order is the listing order, and the first three values index the groups array; NotSerial has
// no slot there and must stay last.
enum class PortGroup { UsbAdapter, AcmAdapter, OnBoard, NotSerial };

// Virtual terminals such as tty0 have no "device" entry. An error counts as absent rather than
// throwing.
bool HasDevice(const fs::path& entry) {
  std::error_code error;
  return fs::exists(entry / "device", error);
}

// The 8250 driver registers every ttyS it might serve; "type" 0 means no
// UART answered at that address.
bool HasUart(const fs::path& entry) {
  std::ifstream typeFile(entry / "type");
  int type = 0;
  // A missing or unreadable file fails the extraction and counts as no UART.
  return typeFile >> type && type != 0;
}

PortGroup GroupOf(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (!HasDevice(entry)) {
    return PortGroup::NotSerial;
  }
  if (name.starts_with("ttyUSB")) {
    return PortGroup::UsbAdapter;
  }
  if (name.starts_with("ttyACM")) {
    return PortGroup::AcmAdapter;
  }
  if (name.starts_with("ttyS")) {
    return HasUart(entry) ? PortGroup::OnBoard : PortGroup::NotSerial;
  }
  return PortGroup::NotSerial;
}

// A port name is a driver prefix and a number: ttyS2 sorts before ttyS10.
std::pair<QString, int> NaturalKey(const QString& name) {
  // Walks back over the trailing digits: "ttyS10" gives {"ttyS", 10}, and a name without digits
  // gets the number 0.
  qsizetype digits = name.size();
  while (digits > 0 && name[digits - 1].isDigit()) {
    --digits;
  }
  return {name.left(digits), name.mid(digits).toInt()};
}

void SortNaturally(QStringList& names) {
  std::ranges::sort(names, {}, NaturalKey);
}

}  // namespace

QStringList SerialPortNames(const fs::path& sysClassTty) {
  std::array<QStringList, 3> groups;  // by PortGroup, the listed ones
  std::error_code error;
  // A directory that cannot be opened, or a failed step, ends the loop without an exception; names
  // found so far are kept.
  for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
       it.increment(error)) {
    const PortGroup group = GroupOf(it->path());
    if (group != PortGroup::NotSerial) {
      groups[static_cast<std::size_t>(group)]
          << QString::fromStdString(it->path().filename().string());
    }
  }
  QStringList names;
  for (QStringList& group : groups) {
    SortNaturally(group);
    names << group;
  }
  return names;
}

// "ttyUSB0" becomes "/dev/ttyUSB0", while text starting with a slash is taken as a full path.
std::string PortPathFromText(const QString& text) {
  const std::string typed = text.toStdString();
  return typed.starts_with('/') ? typed : "/dev/" + typed;
}

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  UsePortSource(kSysClassTty);
}

void PortComboBox::UsePortSource(const fs::path& sysClassTty) {
  sysClassTty_ = sysClassTty;
  RefreshList();
  if (count() > 0) {
    setCurrentIndex(0);
  } else {
    setEditText(kDefaultPortName);
  }
}

void PortComboBox::showPopup() {
  // Saved first, because clear() in RefreshList also empties the edit field.
  const QString typed = currentText();
  RefreshList();
  if (const int listed = findText(typed); listed >= 0) {
    setCurrentIndex(listed);
  } else {
    // A port no longer listed keeps its text; otherwise the box would switch to the first item
    // added.
    setEditText(typed);
  }
  QComboBox::showPopup();
}

void PortComboBox::RefreshList() {
  clear();
  addItems(SerialPortNames(sysClassTty_));
}

}  // namespace zorit::ui
