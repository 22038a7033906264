#pragma once
// The windows and actions beyond the main window, end to end: the window
// connected to the simulated device, with the file dialogs answered from a
// list and files kept in a folder of the test's own.

#include <QAction>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "app/main_window/extra_windows.h"
#include "tests/app/pages_fixture.h"
#include "tests/app/scripted_chooser.h"

namespace zorit::test {

class ExtrasTest : public PagesTest, public ScriptedFiles {
 protected:
  void SetUp() override;
};

}  // namespace zorit::test
