/*
 * Builds the entry fields for one gas cylinder and turns what was typed into a checked Cylinder. A
 * window makes the fields with NewCylinderFields, lays them out itself, and calls CylinderFrom
 * when it needs the values. The first bad field throws a message ready to show, so a Cylinder that
 * comes back has passed all the checks.
 */
#include "app/calibration/cylinder_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <stdexcept>

#include "app/support/decimal_separator.h"
#include "device/conversion_errors.h"
#include "device/text_conversions.h"
#include "records/due_dates.h"

namespace zorit::ui {

QLineEdit* NewLineEdit(QWidget* parent, const QString& name, const QString& placeholder) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  return edit;
}

CylinderFields NewCylinderFields(QWidget* page, const QString& window, const QString& suffix,
                                 bool withGas) {
  // With window "Guide" and suffix "2", the lot's field is named "LineEditGuideLot2".
  const auto name = [&](const char* kind, const char* what) {
    return QString::fromLatin1(kind) + window + QString::fromLatin1(what) + suffix;
  };
  CylinderFields fields;
  if (withGas) fields.gas = NewLineEdit(page, name("LineEdit", "Gas"));
  fields.lot = NewLineEdit(page, name("LineEdit", "Lot"));
  fields.lotNone = new QCheckBox(QStringLiteral("без номера партии"), page);
  fields.lotNone->setObjectName(name("CheckBox", "NoLot"));
  QObject::connect(fields.lotNone, &QCheckBox::toggled, fields.lot, &QWidget::setDisabled);
  fields.expires = NewLineEdit(page, name("LineEdit", "Expires"), QStringLiteral("ГГГГ-ММ-ДД"));
  return fields;
}

// The row has no parent yet; the caller must put it into a layout, which then owns it.
QHBoxLayout* LotRow(const CylinderFields& fields) {
  auto* row = new QHBoxLayout;
  row->addWidget(fields.lot);
  row->addWidget(fields.lotNone);
  return row;
}

// The text is read as a float32 and widened, so 0.1 comes back as about 0.1000000015 and not as
// the double nearest to 0.1.
double ParseConcentration(const QString& text, const QString& what) {
  try {
    return static_cast<double>(
        ParseFloat32Text(text.trimmed().toStdString(), UserDecimalSeparator()));
  } catch (const ConversionError& error) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())).toStdString());
  }
}

// Every cylinder needs its lot unless stated to have none; the gas a
// reading is judged against needs its expiry, which the record's
// traceability rests on; a date given must be one.
Cylinder CylinderFrom(const CylinderFields& fields, const QString& name, bool expiryRequired) {
  Cylinder cylinder;
  if (fields.gas != nullptr) {
    cylinder.concentration =
        ParseConcentration(fields.gas->text(), QStringLiteral("Концентрация: %1").arg(name));
  }
  cylinder.lotNone = fields.lotNone->isChecked();
  // A lot typed before the box was ticked stays in the disabled field but is left out here, so a
  // cylinder never has both a lot and lotNone.
  if (!cylinder.lotNone) cylinder.lot = fields.lot->text().trimmed().toStdString();
  if (!cylinder.lotNone && cylinder.lot.empty()) {
    throw std::runtime_error(
        QStringLiteral("%1: введите номер партии или отметьте «без номера партии».")
            .arg(name)
            .toStdString());
  }
  cylinder.expires = fields.expires->text().trimmed().toStdString();
  if (expiryRequired && cylinder.expires.empty()) {
    throw std::runtime_error(
        QStringLiteral("%1: введите срок годности (ГГГГ-ММ-ДД).").arg(name).toStdString());
  }
  // An expiry that is not required may be empty, but one that was typed is still checked.
  if (!cylinder.expires.empty() && !ParseIsoDate(cylinder.expires)) {
    throw std::runtime_error(QStringLiteral("%1: срок годности «%2»: нужна дата вида ГГГГ-ММ-ДД.")
                                 .arg(name, fields.expires->text())
                                 .toStdString());
  }
  return cylinder;
}

}  // namespace zorit::ui
