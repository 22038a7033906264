/*
 * Takes a protocol number for a set of bump tests from the store and lays the tests out as one
 * printable document. IssueBumpCertificate fills the certificate; WriteBumpCertificate then draws
 * a curve for each test, builds the HTML and hands both to WriteProtocolPdf. The HTML refers to a
 * picture by name alone, so page and pictures meet only through BumpCurveImageName called with the
 * same index on both sides. The helpers before it each return a piece of the page, and take the
 * decimal separator where they print a reading or a time.
 */
#include "app/calibration/bump_certificate.h"

#include <QPainter>
#include <algorithm>
#include <string_view>

#include "app/bump_test/bump_curve_painter.h"
#include "app/calibration/protocol_document.h"
#include "bump_test/bump_texts.h"
#include "device/text_conversions.h"
#include "records/due_dates.h"
#include "records/record_store.h"

namespace zorit::ui {
namespace {

using protocol_html::FieldRow;
using protocol_html::Joined;
using protocol_html::OrDash;
using protocol_html::Percent;
using protocol_html::Reading;
using protocol_html::Table;
using protocol_html::Text;

// The curve's size on the page, in the document's pixels (a 96th of an
// inch): the width of the text between the margins of an A4 page, at half
// that height. It is drawn at three times that, for print.
constexpr int kCurveWidth = 600;
constexpr int kCurveHeight = 300;
constexpr int kCurveSharpness = 3;

// A time that was not measured prints as a dash, so it cannot be mistaken for a measured zero.
QString Seconds(std::optional<double> seconds, char decimalSeparator) {
  if (!seconds) return QStringLiteral("—");
  return Text(Float32Text(static_cast<float>(*seconds), "0.0", decimalSeparator)) +
         QStringLiteral(" с");
}

// The record keeps limits in whole milliseconds. Dividing by 1000.0 and not by 1000 keeps the
// fraction: 1500 ms becomes 1.5 s, where integer division would give 1.
QString Limit(std::int64_t ms, char decimalSeparator) {
  return Seconds(static_cast<double>(ms) / 1000.0, decimalSeparator);
}

// One verdict for the protocol: "не годен" when any test failed, else
// "прервано" when any did not run to its end, else "годен".
QString Verdict(const std::vector<BumpRecord>& tests) {
  // Wrapping the result in a string_view makes this compare the characters; two bare C strings
  // would be compared by address.
  const auto any = [&](const char* text) {
    return std::any_of(tests.begin(), tests.end(), [&](const BumpRecord& test) {
      return std::string_view(BumpResultText(test)) == text;
    });
  };
  // The order of these checks is the ranking: passed, interrupted and failed tests together give
  // the failed verdict, and one interrupted test among passed ones gives the interrupted one.
  if (any(bump_texts::kBumpFailed)) return QString::fromUtf8(bump_texts::kBumpFailed);
  if (any(bump_texts::kBumpInterrupted)) return QString::fromUtf8(bump_texts::kBumpInterrupted);
  return QString::fromUtf8(bump_texts::kBumpPassed);
}

// The test's date and the tag's interval; a test not passed sets no date:
// the channel is due for service, not for its next bump test.
QString NextBump(const BumpRecord& test) {
  // The date is checked before the result, so a test whose time yields no date prints the bare
  // dash, whether it passed or not.
  const auto date = RecordDate(test.time);
  if (!date) return QStringLiteral("—");
  if (std::string_view(BumpResultText(test)) != bump_texts::kBumpPassed) {
    return QStringLiteral("— (бамп-тест не пройден)");
  }
  // Both the date and the interval come from the record itself, so the store is not asked and a
  // protocol written again shows the same due date.
  return Text(DateText(NextBumpDue(*date, test.intervalDays)));
}

// The unit is optional: without one the number stands alone, with no trailing space.
QString Concentration(const BumpRecord& test, char separator) {
  const QString reading = Reading(test.gasConcentration, separator);
  return test.gasUnit.empty() ? reading : reading + QStringLiteral(" ") + Text(test.gasUnit);
}

QString TestHeading(const BumpRecord& test) {
  QString rows;
  rows += FieldRow(QStringLiteral("Итог бамп-теста"), QString::fromUtf8(BumpResultText(test)));
  // An interrupted test's reason says so itself ("прервано: сигнал").
  if (!test.reason.empty()) rows += FieldRow(QStringLiteral("Причина"), Text(test.reason));
  rows += FieldRow(QStringLiteral("Прибор (метка)"), Text(test.tag));
  rows += FieldRow(QStringLiteral("Канал"), QString::number(test.channel));
  rows += FieldRow(QStringLiteral("Название канала (по прибору)"), Text(test.channelName));
  rows += FieldRow(QStringLiteral("Тип канала (по прибору)"), QString::number(test.channelType));
  rows += FieldRow(QStringLiteral("Время подачи газа"), Text(test.time));
  rows += FieldRow(QStringLiteral("Следующий бамп-тест"), NextBump(test));
  rows += FieldRow(QStringLiteral("Выполнил"), OrDash(test.technician));
  // This is the program that ran the test, kept in the record. The certificate's own program,
  // printed at the top of the page, is the one that issued the protocol, and the two may differ in
  // version.
  rows += FieldRow(QStringLiteral("Программа испытания"), Text(test.program + " " + test.version));
  return Table(rows);
}

QString Cylinder(const BumpRecord& test, char separator) {
  QString rows;
  rows += FieldRow(QStringLiteral("Концентрация"), Concentration(test, separator));
  rows += FieldRow(QStringLiteral("Партия"), protocol_html::Lot(test.gasLot, test.gasLotNone));
  rows += FieldRow(QStringLiteral("Годен до"), OrDash(test.gasExpires));
  return Table(rows);
}

QString Rule(const BumpRecord& test, char separator) {
  QString rows;
  rows += FieldRow(QStringLiteral("Доля пути от фона к газу"), Percent(test.reachShare));
  // A missing threshold means the alarm was no part of the rule, so it is put in words; a dash
  // here would look like a value that was lost.
  rows += FieldRow(QStringLiteral("Порог тревоги"), test.alarmThreshold
                                                        ? Reading(test.alarmThreshold, separator)
                                                        : QStringLiteral("не проверялся"));
  rows +=
      FieldRow(QStringLiteral("Предел времени от подачи газа"), Limit(test.timeLimitMs, separator));
  rows += FieldRow(QStringLiteral("Предел восстановления от снятия газа"),
                   Limit(test.recoveryLimitMs, separator));
  return Table(rows);
}

// The rows are the same for every test, however far it got: a time an interrupted test never
// reached shows as a dash from Seconds, and its row is not dropped.
QString Figures(const BumpRecord& test, char separator) {
  QString rows;
  rows += FieldRow(QStringLiteral("Фон"),
                   QStringLiteral("%1 ± %2").arg(Reading(test.baseline, separator),
                                                 Reading(test.baselineBand, separator)));
  rows += FieldRow(QStringLiteral("Пик"), Reading(test.peak, separator));
  rows += FieldRow(QStringLiteral("t50"), Seconds(test.t50, separator));
  rows += FieldRow(QStringLiteral("t90"), Seconds(test.t90, separator));
  rows += FieldRow(QStringLiteral("До порога тревоги"), Seconds(test.alarm, separator));
  rows += FieldRow(QStringLiteral("Восстановление"), Seconds(test.recovery, separator));
  return Table(rows);
}

// "Бамп-тест: КС-12, канал 1 — годен", numbered when the protocol holds
// more than one.
QString SectionTitle(const BumpCertificate& certificate, std::size_t index) {
  const BumpRecord& test = certificate.tests[index];
  // The index counts from 0 and the printed number from 1, so the second of three tests is headed
  // "Бамп-тест 2: …", while a single test gets no number at all.
  const QString number = certificate.tests.size() > 1
                             ? QStringLiteral(" %1").arg(static_cast<qulonglong>(index + 1))
                             : QString();
  // Each arg call fills the lowest markers still open: number and tag take %1 and %2, the channel
  // %3, the result %4. Reordering the calls would put the values in the wrong places.
  return QStringLiteral("Бамп-тест%1: %2, канал %3 — %4")
      .arg(number, Text(test.tag))
      .arg(test.channel)
      .arg(QString::fromUtf8(BumpResultText(test)));
}

}  // namespace

// The name must differ for each test within a protocol, and its number matches the one in the
// section title: index 0 gives "bump-curve-1.png".
QString BumpCurveImageName(std::size_t testIndex) {
  return QStringLiteral("bump-curve-%1.png").arg(static_cast<qulonglong>(testIndex + 1));
}

QImage BumpCurveImage(const BumpRecord& test, char decimalSeparator) {
  // 600 by 300 at sharpness 3 makes a picture of 1800 by 900 real pixels. With the device pixel
  // ratio set before the painter opens, the painter still works in 600 by 300 units, so lines and
  // text keep their proportions and only gain detail.
  QImage image(kCurveWidth * kCurveSharpness, kCurveHeight * kCurveSharpness, QImage::Format_RGB32);
  image.setDevicePixelRatio(kCurveSharpness);
  // A new QImage holds undefined pixels, so the background has to be filled before anything is
  // drawn on it.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintBumpCurve(painter, QRectF(0, 0, kCurveWidth, kCurveHeight), test,
                 QChar::fromLatin1(decimalSeparator));
  return image;
}

QString BumpCertificateHtml(const BumpCertificate& certificate, char decimalSeparator) {
  const std::vector<BumpRecord>& tests = certificate.tests;
  QString html =
      QStringLiteral("<html><body><h2>Протокол бамп-теста № %1</h2>").arg(certificate.number);
  html += QStringLiteral("<p><b>Итог: %1</b></p>").arg(Verdict(tests));
  html += Table(FieldRow(QStringLiteral("Программа"), Text(certificate.program)));
  // The device keeps no unit of its own: the readings are in whatever unit
  // the channel was set up in, the cylinder's as its label states it.
  html += QStringLiteral(
      "<p>Показания и пороги — в единицах показания канала прибора, концентрация газа — в "
      "единицах баллона, когда они указаны; время — в секундах от подачи газа, восстановление — "
      "от снятия газа.</p>");
  // The index, not just the record, drives this loop: it numbers the section title and names the
  // picture, and WriteBumpCertificate walks the same vector in the same order.
  for (std::size_t index = 0; index < tests.size(); ++index) {
    const BumpRecord& test = tests[index];
    html += QStringLiteral("<h3>%1</h3>").arg(SectionTitle(certificate, index));
    html += TestHeading(test);
    html += QStringLiteral("<h3>Баллон</h3>") + Cylinder(test, decimalSeparator);
    html += QStringLiteral("<h3>Критерии</h3>") + Rule(test, decimalSeparator);
    html += QStringLiteral("<h3>Результаты</h3>") + Figures(test, decimalSeparator);
    // The width and height fix the size on the page at 600 by 300, whatever number of pixels the
    // picture holds.
    html += QStringLiteral("<h3>Кривая</h3><p><img src=\"%1\" width=\"%2\" height=\"%3\"></p>")
                .arg(BumpCurveImageName(index))
                .arg(kCurveWidth)
                .arg(kCurveHeight);
  }
  // All the tests share one signature line, which carries the technicians of every test joined
  // together.
  html += protocol_html::Signature(
      QStringLiteral("Бамп-тест выполнил"),
      Joined(tests, [](const BumpRecord& test) { return test.technician; }));
  return html + QStringLiteral("</body></html>");
}

BumpCertificate IssueBumpCertificate(RecordStore& store, std::vector<BumpRecord> tests) {
  BumpCertificate certificate;
  // The numbering works on the tests while they are still in this vector, so the move into the
  // certificate has to come after it. The order it leaves them in is the order of the sections and
  // curves. If the store throws, no certificate comes back.
  certificate.number = NumberOldestFirst(tests, [&](const auto& ids, const std::string& at) {
    return store.IssueBumpCertificate(ids, at);
  });
  certificate.tests = std::move(tests);
  certificate.program = std::string("zorit-panel ") + ZORIT_VERSION;
  return certificate;
}

void WriteBumpCertificate(const QString& path, const BumpCertificate& certificate,
                          char decimalSeparator) {
  // Nothing here asks the store for a number, so one certificate can be written to several paths
  // under the same number. The curves are drawn anew at each call, with the separator the text
  // uses.
  std::vector<ProtocolImage> curves;
  for (std::size_t index = 0; index < certificate.tests.size(); ++index) {
    curves.push_back(
        {BumpCurveImageName(index), BumpCurveImage(certificate.tests[index], decimalSeparator)});
  }
  WriteProtocolPdf(path, QStringLiteral("Протокол бамп-теста № %1").arg(certificate.number),
                   certificate.program, BumpCertificateHtml(certificate, decimalSeparator), curves);
}

}  // namespace zorit::ui
