/*
 * Fills an editable box with the ports found and chooses its starting text: the preferred port if
 * present, else the first listed, else the default name. Both a new source and a new preference
 * repeat that choice.
 */
#include "app/core/port_list.h"

namespace zorit::ui {

namespace fs = std::filesystem;

QStringList SerialPortNames(const PortListSource& source) {
  QStringList names;
  for (const std::string& name : zorit::SerialPortNames(source)) {
    names << QString::fromStdString(name);
  }
  return names;
}

std::string PortPathFromText(const QString& text) {
  return zorit::PortPathFromName(text.toStdString());
}

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Text typed and confirmed with Enter must not join the list of ports found.
  setInsertPolicy(QComboBox::NoInsert);
  UsePortSource(kPortListSource);
}

void PortComboBox::UsePortSource(const PortListSource& source) {
  source_ = source;
  RefreshList();
  SelectStartPort();
}

void PortComboBox::PreferPort(const QString& typed) {
  preferred_ = typed;
  SelectStartPort();
}

void PortComboBox::SelectStartPort() {
  if (IsPresent(preferred_)) {
    setEditText(preferred_);
  } else if (count() > 0) {
    setCurrentIndex(0);
  } else {
    setEditText(kDefaultPortName);
  }
}

bool PortComboBox::IsPresent(const QString& typed) const {
  if (typed.isEmpty()) {
    return false;
  }
  if (findText(typed) >= 0) {
    return true;
  }
  std::error_code error;
  // Only a full path is looked up on disk. The error_code overload does not throw on a file system
  // error, and the port then counts as absent.
  return typed.startsWith(u'/') && fs::exists(PortPathFromText(typed), error);
}

void PortComboBox::showPopup() {
  // Saved first, because clear() in RefreshList empties the field as well.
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
  addItems(SerialPortNames(source_));
}

}  // namespace zorit::ui
