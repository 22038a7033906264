/*
 * Takes a protocol number for a set of calibration steps from the store and lays the steps out as
 * one printable document. IssueCertificate fills the certificate, with a next due date only when
 * all steps belong to one channel, and WriteCertificate turns it into HTML and a PDF. The page
 * goes from summary to detail: verdict, joined heading, gases and readings side by side, the
 * procedure in words, then the full record of each step. Every section walks the same vector, so
 * the steps keep one order throughout.
 */
#include "app/calibration/certificate.h"

#include <algorithm>

#include "app/calibration/protocol_document.h"
#include "app/calibration/record_fields.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "records/due_dates.h"
#include "records/record_store.h"
#include "session/calibrations.h"
#include "session/exchange_what.h"

namespace zorit::ui {
namespace {

using protocol_html::Escaped;
using protocol_html::FieldRow;
using protocol_html::Joined;
using protocol_html::OrDash;
using protocol_html::Percent;
using protocol_html::Reading;
using protocol_html::Row;
using protocol_html::Table;
using protocol_html::Text;

QString StepTable(const CalibrationRecord& record, char decimalSeparator) {
  QString rows;
  // The rows are whatever RecordFields returns, in its order, so a field added there appears in
  // the protocol with no change here. Captions and texts arrive as plain text and are escaped on
  // the way into the markup.
  for (const RecordField& field : RecordFields(record, decimalSeparator)) {
    rows += QStringLiteral("<tr><td width=\"45%\">%1</td><td>%2</td></tr>")
                .arg(Escaped(field.caption), Escaped(field.text));
  }
  return Table(rows);
}

}  // namespace

QString StepName(const std::string& kind) {
  // A kind that names no known calibration is shown as stored, so such a record still prints. The
  // name is plain text: callers building HTML must escape it.
  const auto calibration = CalibrationNamed(kind);
  return calibration ? QString::fromStdString(ExchangeKindWords(calibration->kind))
                     : QString::fromStdString(kind);
}

// The sentence is built from the constants, so it follows them when they change. %2 and %4 each
// stand twice, which keeps the lower edge of one grade equal to the upper edge of the next: good
// from kFairBelow up, fair from kReplaceBelow to kFairBelow, replace below that.
QString SensitivityThresholds() {
  return QStringLiteral(
             "%1: не ниже %2 чувствительности первой калибровки; %3: от %4 до %2; %5: "
             "ниже %4.")
      .arg(QString::fromStdString(check_texts::GradeName(SensitivityGrade::Good)),
           Percent(kFairBelow),
           QString::fromStdString(check_texts::GradeName(SensitivityGrade::Fair)),
           Percent(kReplaceBelow),
           QString::fromStdString(check_texts::GradeName(SensitivityGrade::Replace)));
}

namespace {

QString Lot(const CalibrationRecord& step) {
  return protocol_html::Lot(step.gasLot, step.gasLotNone);
}

// The reason follows the result after a colon, and with no reason the colon is left out too.
// Unlike StepName, this goes into the table and the list as it is, without another escape.
QString StepResult(const CalibrationRecord& step) {
  const QString result = QString::fromUtf8(ResultText(step));
  return step.reason.empty() ? result : result + QStringLiteral(": ") + Text(step.reason);
}

QString Heading(const Certificate& certificate) {
  // The heading speaks for the whole set, so each row joins a value taken from all the steps.
  // Joined is given strings, which is why channel and type are converted first.
  const std::vector<CalibrationRecord>& steps = certificate.steps;
  QString rows;
  rows += FieldRow(QStringLiteral("Прибор (метка)"),
                   Joined(steps, ([](const CalibrationRecord& r) { return r.tag; })));
  rows += FieldRow(
      QStringLiteral("Канал"),
      Joined(steps, ([](const CalibrationRecord& r) { return std::to_string(r.channel); })));
  rows += FieldRow(QStringLiteral("Название канала (по прибору)"),
                   Joined(steps, ([](const CalibrationRecord& r) { return r.channelName; })));
  rows += FieldRow(
      QStringLiteral("Тип канала (по прибору)"),
      Joined(steps, ([](const CalibrationRecord& r) { return std::to_string(r.channelType); })));
  rows += FieldRow(QStringLiteral("Время калибровки"),
                   Joined(steps, ([](const CalibrationRecord& r) { return r.time; })));
  // The dash appears when the steps cover more than one channel or when the store's due list has
  // no entry for the channel; IssueCertificate leaves nextDue empty in both cases.
  rows +=
      FieldRow(QStringLiteral("Следующая калибровка"),
               certificate.nextDue ? Text(DateText(*certificate.nextDue)) : QStringLiteral("—"));
  rows += FieldRow(QStringLiteral("Выполнил"),
                   Joined(steps, ([](const CalibrationRecord& r) { return r.technician; })));
  rows += FieldRow(QStringLiteral("Программа"), Text(certificate.program));
  return Table(rows);
}

QString Gases(const std::vector<CalibrationRecord>& steps, char separator) {
  QString rows = Row({QStringLiteral("Шаг"), QStringLiteral("Газ, концентрация"),
                      QStringLiteral("Партия"), QStringLiteral("Годен до")},
                     true);
  for (const CalibrationRecord& step : steps) {
    rows += Row({Escaped(StepName(step.kind)), Reading(step.gasConcentration, separator), Lot(step),
                 OrDash(step.gasExpires)});
  }
  return Table(rows);
}

QString Readings(const std::vector<CalibrationRecord>& steps, char separator) {
  QString rows =
      Row({QStringLiteral("Шаг"), QStringLiteral("Показание до"), QStringLiteral("Показание после"),
           QStringLiteral("Допуск"), QStringLiteral("Итог шага")},
          true);
  for (const CalibrationRecord& step : steps) {
    rows += Row({Escaped(StepName(step.kind)), Reading(step.asFound, separator),
                 Reading(step.asLeft, separator),
                 QStringLiteral("%1 ± %2").arg(Reading(step.gasConcentration, separator),
                                               Reading(step.tolerance, separator)),
                 StepResult(step)});
  }
  return Table(rows);
}

// What the step went through before and after its command, as the guide
// and zorit check it.
QString Procedure(const CalibrationRecord& step, char separator) {
  // Each clause is added in the order the work was done, and the clauses become one list item at
  // the end, so moving a block changes the story the protocol tells.
  QStringList done;
  // Only the exact kind "zero" counts as a zero step. Any other kind is described as a span, with
  // its cylinder and the clause about the zero before it.
  const bool span = step.kind != "zero";
  done << QStringLiteral("газ: %1, %2, годен до %3 — срок годности проверен")
              .arg(span ? QStringLiteral("баллон ") + Reading(step.gasConcentration, separator)
                        : QStringLiteral("нулевой газ"),
                   Lot(step), OrDash(step.gasExpires));
  // A span whose record holds no device parameter gets no clause here: the protocol stays silent
  // and does not claim a comparison.
  if (span && step.parameterConcentration) {
    done << QStringLiteral("концентрация баллона сверена с параметром прибора %1")
                .arg(Reading(step.parameterConcentration, separator));
  }
  // The outer parentheses matter: they make the two arg calls apply to whichever text was chosen,
  // and without them only the second text would be filled. Both texts must therefore keep the same
  // two markers, the band and the window. The window is cut to whole seconds by integer division,
  // so 10000 ms prints as 10 and 1500 ms as 1.
  done << (step.steadinessOverridden
               ? QStringLiteral("показание не установилось в пределах ±%1 за %2 с — команда "
                                "подтверждена техником")
               : QStringLiteral("показание стабильно в пределах ±%1 за %2 с"))
              .arg(Reading(step.steadinessBand, separator))
              .arg(step.steadinessWindowMs / 1000);
  done << (step.gasFitOverridden
               ? QStringLiteral("показание не соответствовало газу — команда подтверждена техником")
               : QStringLiteral("показание соответствовало поданному газу"));
  // Whether the zero came first is a question only for a span, so a zero step has no such clause.
  if (span) {
    done << (step.spanWithoutZeroConfirmed
                 ? QStringLiteral("калибровка по значению без калибровки нуля — подтверждено")
                 : QStringLiteral("калибровка нуля выполнена перед калибровкой по значению"));
  }
  // Either side can be missing on its own: a point known before but not after prints as its
  // number, the arrow and a dash.
  done << QStringLiteral("точка калибровки: %1 → %2")
              .arg(step.pointBefore ? QString::number(*step.pointBefore) : QStringLiteral("—"),
                   step.pointAfter ? QString::number(*step.pointAfter) : QStringLiteral("—"));
  done << QStringLiteral("показание после калибровки %1 при допуске %2 ± %3")
              .arg(Reading(step.asLeft, separator), Reading(step.gasConcentration, separator),
                   Reading(step.tolerance, separator));
  if (!step.note.empty()) done << Text(step.note);
  done << QStringLiteral("итог: %1").arg(StepResult(step));
  // Both values go in with a single arg call, which replaces the markers in one pass. A "%1"
  // inside the step's own text, from a note for instance, is then left alone and not taken for a
  // marker.
  return QStringLiteral("<li><b>%1</b>: %2.</li>")
      .arg(Escaped(StepName(step.kind)), done.join(QStringLiteral("; ")));
}

}  // namespace

QString CertificateHtml(const Certificate& certificate, char decimalSeparator) {
  const std::vector<CalibrationRecord>& steps = certificate.steps;
  QString html =
      QStringLiteral("<html><body><h2>Протокол калибровки № %1</h2>").arg(certificate.number);
  // The verdict at the top is for all the steps together; the result of each single step stands in
  // the readings table, the procedure and the step's own heading.
  html += QStringLiteral("<p><b>Итог: %1</b></p>").arg(Text(VerdictText(SessionVerdict(steps))));
  html += Heading(certificate);
  // The device keeps no unit of its own: its name for the channel says the
  // gas, and the reading is in whatever unit the channel was set up in.
  html += QStringLiteral(
      "<p>Концентрации, показания и допуски — в единицах показания канала прибора, с двумя "
      "знаками после запятой, как их показывает панель.</p>");
  html += QStringLiteral("<h3>Газы</h3>") + Gases(steps, decimalSeparator);
  html += QStringLiteral("<h3>Показания</h3>") + Readings(steps, decimalSeparator);
  html += QStringLiteral("<h3>Порядок выполнения</h3><ol>");
  for (const CalibrationRecord& step : steps) {
    html += Procedure(step, decimalSeparator);
  }
  html += QStringLiteral("</ol>");
  html += QStringLiteral("<h3>Оценка чувствительности датчика</h3><p>%1</p>")
              .arg(Escaped(SensitivityThresholds()));
  // Steps are numbered from 1 in the order of the vector, the same numbers the ordered list above
  // gives its items, so "Шаг 2" here is item 2 there.
  int number = 0;
  for (const CalibrationRecord& step : steps) {
    html += QStringLiteral("<h3>Шаг %1: %2 — %3</h3>")
                .arg(++number)
                .arg(Escaped(StepName(step.kind)), Escaped(QString::fromUtf8(ResultText(step))));
    html += StepTable(step, decimalSeparator);
  }
  html += protocol_html::Signature(
      QStringLiteral("Калибровку выполнил"),
      Joined(steps, [](const CalibrationRecord& r) { return r.technician; }));
  return html + QStringLiteral("</body></html>");
}

Certificate IssueCertificate(RecordStore& store, std::vector<CalibrationRecord> steps) {
  Certificate certificate;
  // Numbering comes first because it works on the whole vector and may reorder it. The steps are
  // moved into the certificate only at the end, since the due date lookup still reads them.
  certificate.number = NumberOldestFirst(steps, [&](const auto& ids, const std::string& at) {
    return store.IssueCertificate(ids, at);
  });
  // The emptiness check comes before all_of because all_of is true for an empty range, and the
  // lookup below would then call front() on no steps.
  const bool oneChannel =
      !steps.empty() && std::all_of(steps.begin(), steps.end(), [&](const CalibrationRecord& r) {
        return r.tag == steps.front().tag && r.channel == steps.front().channel;
      });
  // Two channels of one device have two due dates and the heading has room for one, so a mixed set
  // gets none. Tag and channel must both match, as channel numbers repeat from device to device.
  if (oneChannel) {
    for (const DueEntry& due : store.DueList()) {
      if (due.tag == steps.front().tag && due.channel == steps.front().channel) {
        certificate.nextDue = due.nextDue;
      }
    }
  }
  certificate.steps = std::move(steps);
  certificate.program = std::string("zorit-panel ") + ZORIT_VERSION;
  return certificate;
}

void WriteCertificate(const QString& path, const Certificate& certificate, char decimalSeparator) {
  // No pictures are passed, as this protocol is text and tables only. The number is already in the
  // certificate, so writing it again to another path does not use up a new one.
  WriteProtocolPdf(path, QStringLiteral("Протокол калибровки № %1").arg(certificate.number),
                   certificate.program, CertificateHtml(certificate, decimalSeparator));
}

}  // namespace zorit::ui
