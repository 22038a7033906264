#pragma once
// What the protocols the panel prints are made of, those of calibrations
// and of bump tests alike: the HTML of their fields and tables, and the A4
// PDF they are written as, pictures in place and no heading left alone at
// the foot of a page.

#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class QTextDocument;

namespace zorit::ui {

namespace protocol_html {

QString Escaped(const QString& text);
// UTF-8 text, escaped.
QString Text(const std::string& text);
// The text, or "—" when there is none.
QString OrDash(const std::string& text);
// A reading or a concentration to the hundredth, as the device shows it;
// "—" for none.
QString Reading(std::optional<double> value, char decimalSeparator);
// A share in whole percent: "80 %".
QString Percent(double share);
// A cylinder's lot: "без номера партии" when it is stated to carry none,
// "—" when none was given.
QString Lot(const std::string& lot, bool lotNone);

QString Row(const QStringList& cells, bool heading = false);
// A caption and its value, the caption's column a third of the page wide.
QString FieldRow(const QString& caption, const QString& value);
// The rows as a table across the page, every cell framed.
QString Table(const QString& rows);

// The field of each record, once each in the records' order, joined by
// commas; "—" when none has one.
template <class Record>
QString Joined(const std::vector<Record>& records,
               std::type_identity_t<std::string (*)(const Record&)> field) {
  QStringList values;
  for (const Record& record : records) {
    const QString value = QString::fromStdString(field(record));
    if (!value.isEmpty() && !values.contains(value)) values << value;
  }
  return values.isEmpty() ? QStringLiteral("—") : Escaped(values.join(QStringLiteral(", ")));
}

// Who did the work (doneBy: "Калибровку выполнил"), then room for the
// signature and its date.
QString Signature(const QString& doneBy, const QString& who);

}  // namespace protocol_html

// Now, as the store keeps the moment it gave a protocol its number.
std::string NowAsStored();

// Puts the records in the order a protocol lists them (by time, then as
// they were added) and has the store number their protocol now:
// numbered(ids, the moment as the store keeps it) gives the number.
template <class Record, class Numbering>
std::int64_t NumberOldestFirst(std::vector<Record>& records, Numbering numbered) {
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.time != b.time ? a.time < b.time : a.id < b.id;
  });
  std::vector<std::int64_t> ids;
  for (const Record& record : records) ids.push_back(record.id);
  return numbered(ids, NowAsStored());
}

// A picture the HTML shows by its name, as <img src="name">.
struct ProtocolImage {
  QString name;
  QImage image;
};

// Writes the HTML as an A4 PDF at path, with the title and the program
// (creator) in its properties. Throws std::runtime_error with the path and
// the reason when the file cannot be written.
void WriteProtocolPdf(const QString& path, const QString& title, const std::string& program,
                      const QString& html, const std::vector<ProtocolImage>& images = {});

// Moves every heading that would end a page to the next one, where what it
// heads begins: the document laid out on pages of its page size.
void KeepHeadingsWithWhatFollows(QTextDocument& document);

}  // namespace zorit::ui
