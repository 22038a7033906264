#include "app/calibration/certificate.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/calibration/record_fields.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "device/measurement_csv.h"
#include "device/text_conversions.h"
#include "records/due_dates.h"
#include "records/record_store.h"
#include "session/calibrations.h"
#include "session/exchange_what.h"

namespace zorit::ui {
namespace {

constexpr int kResolution = 300;

QString Percent(double share) {
  return QLocale().toString(share * 100.0, 'f', 0) + QStringLiteral(" %");
}

QString Escaped(const QString& text) {
  return text.toHtmlEscaped();
}

QString StepTable(const CalibrationRecord& record, char decimalSeparator) {
  QString html =
      QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
  for (const RecordField& field : RecordFields(record, decimalSeparator)) {
    html += QStringLiteral("<tr><td width=\"45%\">%1</td><td>%2</td></tr>")
                .arg(Escaped(field.caption), Escaped(field.text));
  }
  return html + QStringLiteral("</table>");
}

}  // namespace

QString StepName(const std::string& kind) {
  const auto calibration = CalibrationNamed(kind);
  return calibration ? QString::fromStdString(ExchangeKindWords(calibration->kind))
                     : QString::fromStdString(kind);
}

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

QString Text(const std::string& text) {
  return Escaped(QString::fromStdString(text));
}

// A reading or a concentration to the hundredth, as the device shows it.
QString Reading(std::optional<double> value, char decimalSeparator) {
  return value ? Text(Float32Text(static_cast<float>(*value), "0.00", decimalSeparator))
               : QStringLiteral("—");
}

QString Row(const QStringList& cells, bool heading = false) {
  const QString tag = heading ? QStringLiteral("th") : QStringLiteral("td");
  QString row = QStringLiteral("<tr>");
  for (const QString& cell : cells) {
    row += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
  }
  return row + QStringLiteral("</tr>");
}

// A caption and its value, the caption's column a third of the page wide.
QString FieldRow(const QString& caption, const QString& value) {
  return QStringLiteral("<tr><td width=\"35%\">%1</td><td>%2</td></tr>").arg(caption, value);
}

QString Table(const QString& rows) {
  return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">") +
         rows + QStringLiteral("</table>");
}

QString Joined(const std::vector<CalibrationRecord>& steps,
               std::string (*field)(const CalibrationRecord&)) {
  QStringList values;
  for (const CalibrationRecord& step : steps) {
    const QString value = QString::fromStdString(field(step));
    if (!value.isEmpty() && !values.contains(value)) values << value;
  }
  return values.isEmpty() ? QStringLiteral("—") : Escaped(values.join(QStringLiteral(", ")));
}

QString Lot(const CalibrationRecord& step) {
  return step.gasLotNone ? QStringLiteral("без номера партии")
                         : (step.gasLot.empty() ? QStringLiteral("—") : Text(step.gasLot));
}

QString StepResult(const CalibrationRecord& step) {
  const QString result = QString::fromUtf8(ResultText(step));
  return step.reason.empty() ? result : result + QStringLiteral(": ") + Text(step.reason);
}

QString Heading(const Certificate& certificate) {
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
                 step.gasExpires.empty() ? QStringLiteral("—") : Text(step.gasExpires)});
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
  QStringList done;
  const bool span = step.kind != "zero";
  done << QStringLiteral("газ: %1, %2, годен до %3 — срок годности проверен")
              .arg(span ? QStringLiteral("баллон ") + Reading(step.gasConcentration, separator)
                        : QStringLiteral("нулевой газ"),
                   Lot(step),
                   step.gasExpires.empty() ? QStringLiteral("—") : Text(step.gasExpires));
  if (span && step.parameterConcentration) {
    done << QStringLiteral("концентрация баллона сверена с параметром прибора %1")
                .arg(Reading(step.parameterConcentration, separator));
  }
  done << (step.steadinessOverridden
               ? QStringLiteral("показание не установилось в пределах ±%1 за %2 с — команда "
                                "подтверждена техником")
               : QStringLiteral("показание стабильно в пределах ±%1 за %2 с"))
              .arg(Reading(step.steadinessBand, separator))
              .arg(step.steadinessWindowMs / 1000);
  done << (step.gasFitOverridden
               ? QStringLiteral("показание не соответствовало газу — команда подтверждена техником")
               : QStringLiteral("показание соответствовало поданному газу"));
  if (span) {
    done << (step.spanWithoutZeroConfirmed
                 ? QStringLiteral("калибровка по значению без калибровки нуля — подтверждено")
                 : QStringLiteral("калибровка нуля выполнена перед калибровкой по значению"));
  }
  done << QStringLiteral("точка калибровки: %1 → %2")
              .arg(step.pointBefore ? QString::number(*step.pointBefore) : QStringLiteral("—"),
                   step.pointAfter ? QString::number(*step.pointAfter) : QStringLiteral("—"));
  done << QStringLiteral("показание после калибровки %1 при допуске %2 ± %3")
              .arg(Reading(step.asLeft, separator), Reading(step.gasConcentration, separator),
                   Reading(step.tolerance, separator));
  if (!step.note.empty()) done << Text(step.note);
  done << QStringLiteral("итог: %1").arg(StepResult(step));
  return QStringLiteral("<li><b>%1</b>: %2.</li>")
      .arg(Escaped(StepName(step.kind)), done.join(QStringLiteral("; ")));
}

}  // namespace

QString CertificateHtml(const Certificate& certificate, char decimalSeparator) {
  const std::vector<CalibrationRecord>& steps = certificate.steps;
  QString html =
      QStringLiteral("<html><body><h2>Протокол калибровки № %1</h2>").arg(certificate.number);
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
  int number = 0;
  for (const CalibrationRecord& step : steps) {
    html += QStringLiteral("<h3>Шаг %1: %2 — %3</h3>")
                .arg(++number)
                .arg(Escaped(StepName(step.kind)), Escaped(QString::fromUtf8(ResultText(step))));
    html += StepTable(step, decimalSeparator);
  }
  html += QStringLiteral(
              "<p><br>Калибровку выполнил: %1<br><br>Подпись: ______________________ "
              "&nbsp;&nbsp; Дата: ______________</p>")
              .arg(Joined(steps, [](const CalibrationRecord& r) { return r.technician; }));
  return html + QStringLiteral("</body></html>");
}

Certificate IssueCertificate(RecordStore& store, std::vector<CalibrationRecord> steps) {
  std::sort(steps.begin(), steps.end(), [](const CalibrationRecord& a, const CalibrationRecord& b) {
    return a.time != b.time ? a.time < b.time : a.id < b.id;
  });
  Certificate certificate;
  std::vector<std::int64_t> ids;
  for (const CalibrationRecord& step : steps) ids.push_back(step.id);
  certificate.number =
      store.IssueCertificate(ids, Iso8601Local(std::chrono::system_clock::now(), false));
  const bool oneChannel =
      !steps.empty() && std::all_of(steps.begin(), steps.end(), [&](const CalibrationRecord& r) {
        return r.tag == steps.front().tag && r.channel == steps.front().channel;
      });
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

void KeepHeadingsWithWhatFollows(QTextDocument& document) {
  const qreal pageHeight = document.pageSize().height();
  if (pageHeight <= 0) return;
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const auto pageAt = [pageHeight](qreal y) { return static_cast<int>(y / pageHeight); };
  // The foot of the first line of what follows the heading: a paragraph, or
  // the first cell of a table.
  const auto firstLineBottom = [layout](const QTextBlock& block) {
    const QRectF rect = layout->blockBoundingRect(block);
    const QTextLayout* lines = block.layout();
    return lines != nullptr && lines->lineCount() > 0 ? rect.top() + lines->lineAt(0).height()
                                                      : rect.bottom();
  };
  // A break moves what follows it: each heading is looked at once the ones
  // before it are placed.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0) continue;
    const QTextBlock next = block.next();
    if (!next.isValid()) continue;
    const qreal top = layout->blockBoundingRect(block).top();
    if (pageAt(firstLineBottom(next)) == pageAt(top)) continue;
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.setBlockFormat(format);
  }
}

namespace {

// The documents are copies of one another, block for block.
void CopyPageBreaks(const QTextDocument& from, QTextDocument& to) {
  for (QTextBlock source = from.begin(), target = to.begin(); source.isValid() && target.isValid();
       source = source.next(), target = target.next()) {
    const auto policy = source.blockFormat().pageBreakPolicy();
    if (policy == target.blockFormat().pageBreakPolicy()) continue;
    QTextBlockFormat format = target.blockFormat();
    format.setPageBreakPolicy(policy);
    QTextCursor(target).setBlockFormat(format);
  }
}

}  // namespace

void WriteCertificate(const QString& path, const Certificate& certificate, char decimalSeparator) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error(QStringLiteral("Протокол не сохранён в %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  }
  QPdfWriter writer(&file);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(kResolution);
  writer.setTitle(QStringLiteral("Протокол калибровки № %1").arg(certificate.number));
  writer.setCreator(QString::fromStdString(certificate.program));
  QTextDocument document;
  document.setHtml(CertificateHtml(certificate, decimalSeparator));
  // A copy laid out on the PDF's pages as QTextDocument::print lays out a
  // document of no page size (two-centimetre margins, the writer's own
  // resolution) shows where the pages break; its breaks go into the
  // document printed.
  const std::unique_ptr<QTextDocument> pages(document.clone());
  pages->documentLayout()->setPaintDevice(&writer);
  QTextFrameFormat frame = pages->rootFrame()->frameFormat();
  frame.setMargin(2.0 / 2.54 * writer.logicalDpiY());
  pages->rootFrame()->setFrameFormat(frame);
  pages->setPageSize(QSizeF(writer.width(), writer.height()));
  KeepHeadingsWithWhatFollows(*pages);
  CopyPageBreaks(*pages, document);
  document.print(&writer);
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error(QStringLiteral("Протокол не сохранён в %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  }
}

}  // namespace zorit::ui
