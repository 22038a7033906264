/*
 * Opens the question box and returns at once; the callback runs later from its finished signal, so
 * whatever the caller tested beforehand may have changed by then.
 */
#include "app/calibration/confirmation.h"

#include <QMessageBox>

#include "app/support/error_box.h"

namespace zorit::ui {

void AskThenRun(QWidget& parent, const QString& title, const QString& question,
                std::function<void()> onYes) {
  auto* box = new QMessageBox(QMessageBox::Question, title, question,
                              QMessageBox::Yes | QMessageBox::No, &parent);
  box->setObjectName(QStringLiteral("MessageBoxQuestion"));
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // With parent as the context, the callback is dropped if parent goes first.
  QObject::connect(box, &QMessageBox::finished, &parent, [onYes = std::move(onYes)](int answer) {
    if (answer == QMessageBox::Yes) {
      Guarded(onYes);
    }
  });
  box->open();
}

}  // namespace zorit::ui
