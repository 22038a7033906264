#pragma once
// A gas cylinder's fields as the guide and the bump test take them: the
// concentration (none for zero gas), the lot or "без номера партии", and
// the expiry; and what they come to once checked.

#include <QString>

#include "app/calibration/guide_state.h"

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace zorit::ui {

QLineEdit* NewLineEdit(QWidget* parent, const QString& name, const QString& placeholder = {});

struct CylinderFields {
  QLineEdit* gas = nullptr;  // null for zero gas
  QLineEdit* lot = nullptr;
  QCheckBox* lotNone = nullptr;
  QLineEdit* expires = nullptr;
};

// The fields on page, named "LineEdit<window>Gas<suffix>",
// "LineEdit<window>Lot<suffix>", "CheckBox<window>NoLot<suffix>" and
// "LineEdit<window>Expires<suffix>".
CylinderFields NewCylinderFields(QWidget* page, const QString& window, const QString& suffix,
                                 bool withGas);
// The lot's field beside its "без номера партии".
QHBoxLayout* LotRow(const CylinderFields& fields);

// A concentration typed with the user's decimal separator; throws
// std::runtime_error naming what for a text that does not convert.
double ParseConcentration(const QString& text, const QString& what);

// The cylinder the fields hold, named name in the errors: a lot unless
// stated to have none, an expiry when required, a date when given. Throws
// std::runtime_error for the first that is missing or wrong.
Cylinder CylinderFrom(const CylinderFields& fields, const QString& name, bool expiryRequired);

}  // namespace zorit::ui
