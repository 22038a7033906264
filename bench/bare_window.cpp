// The yardstick of startup_bench: a plain Qt Widgets window with the panel's
// widgets, each as the stock Qt class it is built on, at the panel's places
// and with its texts, and nothing else of the panel (no device thread, no
// settings, no translations, no style sheet). What the panel costs beyond
// this window is the panel's own work.
//
// usage: bare_window CENSUS           (a file written by startup_bench)
//        bare_window --count CENSUS   (prints how many widgets it made, innards
//                                      included, and ends without showing them)
// The first line is the window's width and height, tab-separated; then one
// widget a line, tab-separated: the index of its parent (-1 for the
// window), its class, x, y, width, height, 1 if hidden, the rows and the
// columns of a table, and its text.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QWidget* Make(const QString& kind, QWidget* parent, const QString& text, int rows, int columns) {
  if (kind == QLatin1String("QWidget")) return new QWidget(parent);
  if (kind == QLatin1String("QFrame")) return new QFrame(parent);
  if (kind == QLatin1String("QGroupBox")) return new QGroupBox(text, parent);
  if (kind == QLatin1String("QLabel")) return new QLabel(text, parent);
  if (kind == QLatin1String("QPushButton")) return new QPushButton(text, parent);
  if (kind == QLatin1String("QToolButton")) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    return button;
  }
  if (kind == QLatin1String("QCheckBox")) return new QCheckBox(text, parent);
  if (kind == QLatin1String("QRadioButton")) return new QRadioButton(text, parent);
  if (kind == QLatin1String("QComboBox")) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->addItem(text);
    return box;
  }
  if (kind == QLatin1String("QLineEdit")) return new QLineEdit(text, parent);
  if (kind == QLatin1String("QSpinBox")) return new QSpinBox(parent);
  if (kind == QLatin1String("QDoubleSpinBox")) return new QDoubleSpinBox(parent);
  if (kind == QLatin1String("QScrollBar")) return new QScrollBar(parent);
  if (kind == QLatin1String("QProgressBar")) return new QProgressBar(parent);
  if (kind == QLatin1String("QPlainTextEdit")) return new QPlainTextEdit(text, parent);
  if (kind == QLatin1String("QListWidget")) return new QListWidget(parent);
  if (kind == QLatin1String("QTreeWidget")) return new QTreeWidget(parent);
  if (kind == QLatin1String("QTableWidget") || kind == QLatin1String("QTableView")) {
    // Filled as the panel's tables are once made: a short text in every cell.
    auto* table = new QTableWidget(rows, columns, parent);
    table->verticalHeader()->hide();
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        table->setItem(row, column, new QTableWidgetItem(QStringLiteral("Параметр")));
      }
    }
    return table;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const bool count = argc == 3 && std::strcmp(argv[1], "--count") == 0;
  if (argc != 2 && !count) {
    std::fprintf(stderr, "usage: %s [--count] CENSUS\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[argc - 1]));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[argc - 1]);
    return 2;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("Голое окно"));
  std::vector<QWidget*> made;
  QTextStream in(&file);
  const QStringList size = in.readLine().split(QLatin1Char('\t'));
  if (size.size() != 2) {
    std::fprintf(stderr, "%s: no window size on its first line\n", argv[argc - 1]);
    return 2;
  }
  window.resize(size[0].toInt(), size[1].toInt());
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(QLatin1Char('\t'));
    if (fields.size() < 10) continue;
    const int parentIndex = fields[0].toInt();
    QWidget* parent = parentIndex < 0 ? &window : made.at(static_cast<std::size_t>(parentIndex));
    QWidget* widget = Make(fields[1], parent, fields[9], fields[7].toInt(), fields[8].toInt());
    if (!widget) {
      // A kind left out would make the yardstick lighter than the panel.
      std::fprintf(stderr, "no stock widget for %s\n", qPrintable(fields[1]));
      return 2;
    }
    widget->setGeometry(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt());
    if (fields[6] == QLatin1String("1")) widget->hide();
    made.push_back(widget);
  }
  if (count) {
    std::printf("%lld\n", static_cast<long long>(window.findChildren<QWidget*>().size()));
    return 0;
  }
  window.show();
  return QApplication::exec();
}
