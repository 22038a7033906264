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
  // the preferred port when it is present, otherwise the list's first port
  // (kDefaultPortName when there is none).
  void UsePortSource(const PortListSource& source);

  // The port to select when present (the last one that connected), by its
  // typed text: a listed name, or a full path that exists, such as a
  // pseudo-terminal's. Selects it now if it is present.
  void PreferPort(const QString& typed);

  // Fills the list again before it opens; the text in the field stays.
  void showPopup() override;

 private:
  void RefreshList();
  void SelectStartPort();
  bool IsPresent(const QString& typed) const;

  PortListSource source_;
  QString preferred_;
};

}  // namespace zorit::ui
