#pragma once
// The port box of the connection panel: an editable field whose list offers
// the serial ports present on this machine, looked up again each time the
// list opens, and the path that the typed or picked text stands for.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace zorit::ui {

// Where the kernel lists its terminals (one entry per tty, with a "device"
// link when real hardware stands behind it).
inline const std::filesystem::path kSysClassTty = "/sys/class/tty";

// The serial ports under sysClassTty, by name: USB adapters, then ACM ones,
// then on-board ports that have a UART behind them (a ttyS whose "type" is
// not 0), each group in natural order (ttyS2 before ttyS10). A missing or
// unreadable directory gives no ports.
QStringList SerialPortNames(const std::filesystem::path& sysClassTty = kSysClassTty);

// The text of the port box as a path: "/dev/" followed by the text, or the
// text itself when it starts with "/" (a pseudo-terminal's full path). The
// text is used as typed, so an empty one gives "/dev/", which cannot open.
std::string PortPathFromText(const QString& text);

// What the box shows when no port is found.
inline const QString kDefaultPortName = QStringLiteral("ttyUSB0");

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit PortComboBox(QWidget* parent = nullptr);

  // Looks the ports up under sysClassTty from now on, fills the list and
  // selects its first port (kDefaultPortName when there is none).
  void UsePortSource(const std::filesystem::path& sysClassTty);

  // Fills the list again before it opens; the text in the field stays.
  void showPopup() override;

 private:
  void RefreshList();

  std::filesystem::path sysClassTty_;
};

}  // namespace zorit::ui
