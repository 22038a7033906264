/*
 * Sets the display name first, so it holds even when loading the translations fails and false is
 * returned.
 */
#include "app/support/program_language.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zorit::ui {

bool SpeakRussian(QCoreApplication& application) {
  QGuiApplication::setApplicationDisplayName(kProgramName);
  // installTranslator takes no ownership, so the application as parent keeps the translator alive
  // after this call and deletes it at the end.
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
    qWarning(
        "Русские переводы Qt (qtbase_ru.qm) не найдены в %s: диалоги Qt останутся "
        "английскими",
        qUtf8Printable(folder));
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace zorit::ui
