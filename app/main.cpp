// The panel: one window, run until it is closed.

#include <QApplication>

#include "app/Unit1.h"
#include "app/program_language.h"
#include "app/termination_signals.h"
#include "app/ui/error_box.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  zorit::ui::SpeakRussian(application);
  // Whatever escapes start-up or the event loop is shown in the error box;
  // the program still ends normally, as after a close.
  zorit::ui::Guarded([] {
    TForm1 form;
    const zorit::ui::CloseOnTerminationSignals closeOnLogout(form);
    form.show();
    QApplication::exec();
  });
  return 0;
}
