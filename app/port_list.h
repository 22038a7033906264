#pragma once
// The port box of the connection panel: an editable field whose list offers
// the serial ports present on this machine, looked up again each time the
// list opens, and the path that the typed or picked text stands for.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <string>

#include "link/port_names.h"

namespace zorit::ui {

// The serial ports present, as the link lists them, for the box's list.
QStringList SerialPortNames(const PortListSource& source = kPortListSource);

// The text of the port box as a path (see PortPathFromName).
std::string PortPathFromText(const QString& text);

// What the box shows when no port is found.
inline const QString kDefaultPortName =
    QString::fromUtf8(kFallbackPortName.data(), static_cast<qsizetype>(kFallbackPortName.size()));

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit PortComboBox(QWidget* parent = nullptr);

  // Looks the ports up in source from now on, fills the list and selects
  // its first port (kDefaultPortName when there is none).
  void UsePortSource(const PortListSource& source);

  // Fills the list again before it opens; the text in the field stays.
  void showPopup() override;

 private:
  void RefreshList();

  PortListSource source_;
};

}  // namespace zorit::ui
