#include "app/port_list.h"

#include <QCollator>
#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace zorit::ui {
namespace {

namespace fs = std::filesystem;

enum class PortGroup { Adapter, OnBoard, NotSerial };

bool StartsWith(const std::string& name, std::string_view prefix) {
  return name.starts_with(prefix);
}

bool HasDevice(const fs::path& entry) {
  std::error_code error;
  return fs::exists(entry / "device", error);
}

// The 8250 driver registers every ttyS it might serve; "type" 0 means no
// UART answered at that address.
bool HasUart(const fs::path& entry) {
  std::ifstream typeFile(entry / "type");
  int type = 0;
  return typeFile >> type && type != 0;
}

PortGroup GroupOf(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (!HasDevice(entry)) {
    return PortGroup::NotSerial;
  }
  if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM")) {
    return PortGroup::Adapter;
  }
  if (StartsWith(name, "ttyS")) {
    return HasUart(entry) ? PortGroup::OnBoard : PortGroup::NotSerial;
  }
  return PortGroup::NotSerial;
}

void SortNaturally(QStringList& names) {
  QCollator collator;
  collator.setNumericMode(true);
  std::sort(names.begin(), names.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

}  // namespace

QStringList SerialPortNames(const fs::path& sysClassTty) {
  QStringList adapters;
  QStringList onBoard;
  std::error_code error;
  for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
       it.increment(error)) {
    const QString name = QString::fromStdString(it->path().filename().string());
    switch (GroupOf(it->path())) {
      case PortGroup::Adapter:
        adapters << name;
        break;
      case PortGroup::OnBoard:
        onBoard << name;
        break;
      case PortGroup::NotSerial:
        break;
    }
  }
  SortNaturally(adapters);
  SortNaturally(onBoard);
  return adapters + onBoard;
}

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
  const QString typed = currentText();
  RefreshList();
  if (const int listed = findText(typed); listed >= 0) {
    setCurrentIndex(listed);
  } else {
    setEditText(typed);
  }
  QComboBox::showPopup();
}

void PortComboBox::RefreshList() {
  clear();
  addItems(SerialPortNames(sysClassTty_));
}

}  // namespace zorit::ui
