#include "app/calibration/certificate.h"

#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <stdexcept>

#include "app/calibration/record_fields.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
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

QString CertificateHtml(std::span<const CalibrationRecord> records, char decimalSeparator) {
  QString html = QStringLiteral("<html><body><h2>Протокол калибровки</h2>");
  if (!records.empty()) {
    const CalibrationRecord& first = records.front();
    html += QStringLiteral("<p>Прибор: <b>%1</b><br>Канал %2 (%3)<br>Дата: %4")
                .arg(Escaped(QString::fromStdString(first.tag)))
                .arg(first.channel)
                .arg(Escaped(QString::fromStdString(first.channelName)),
                     Escaped(QString::fromStdString(first.time)));
    if (!first.technician.empty()) {
      html +=
          QStringLiteral("<br>Выполнил: %1").arg(Escaped(QString::fromStdString(first.technician)));
    }
    html += QStringLiteral("</p>");
  }
  html += QStringLiteral("<p>Оценка чувствительности датчика. %1</p>")
              .arg(Escaped(SensitivityThresholds()));
  int step = 0;
  for (const CalibrationRecord& record : records) {
    html += QStringLiteral("<h3>Шаг %1: %2 — %3</h3>")
                .arg(++step)
                .arg(Escaped(StepName(record.kind)),
                     record.passed ? QStringLiteral("выполнен") : QStringLiteral("не выполнен"));
    html += StepTable(record, decimalSeparator);
  }
  return html + QStringLiteral("</body></html>");
}

void WriteCertificate(const QString& path, std::span<const CalibrationRecord> records,
                      char decimalSeparator) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error(QStringLiteral("Протокол не сохранён в %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  }
  QPdfWriter writer(&file);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(kResolution);
  writer.setTitle(QStringLiteral("Протокол калибровки"));
  writer.setCreator(QStringLiteral("zorit-panel"));
  QTextDocument document;
  document.setHtml(CertificateHtml(records, decimalSeparator));
  document.print(&writer);
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error(QStringLiteral("Протокол не сохранён в %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  }
}

}  // namespace zorit::ui
