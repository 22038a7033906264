// The panel: one window, run until it is closed.

#include <QApplication>
#include <QCommandLineParser>

#include "app/main_window/Unit1.h"
#include "app/support/error_box.h"
#include "app/support/program_font.h"
#include "app/support/program_language.h"
#include "app/support/termination_signals.h"
#include "app/support/window_geometry.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  zorit::ui::SpeakRussian(application);
  zorit::ui::UseProgramFont();
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Панель управления Зорит 2V"));
  options.addHelpOption();
  const QCommandLineOption port(
      QStringLiteral("port"),
      QStringLiteral("Подключиться к порту NAME при запуске (на этот запуск, не запоминая его)."),
      QStringLiteral("NAME"));
  options.addOption(port);
  options.process(application);
  // Whatever escapes start-up or the event loop is shown in the error box;
  // the program still ends normally, as after a close.
  zorit::ui::Guarded([&] {
    TForm1 form;
    const zorit::ui::CloseOnTerminationSignals closeOnLogout(form);
    // The native window first, so that the frame's size is known before
    // the window is placed inside the screen and shown there.
    form.winId();
    zorit::ui::KeepInsideScreen(form);
    form.show();
    if (options.isSet(port)) form.ConnectAtStart(options.value(port));
    QApplication::exec();
  });
  return 0;
}
