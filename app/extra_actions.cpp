// The actions beyond the main window's buttons: on the tables' context menus
// (right click) and, for the two windows, on shortcuts anywhere in the main
// window.

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "app/panel_extras.h"
#include "app/ui/error_box.h"
#include "app/ui/value_list_editor.h"

namespace zorit::ui {
namespace {

QAction* Separator(QObject* parent) {
  auto* separator = new QAction(parent);
  separator->setSeparator(true);
  return separator;
}

}  // namespace

QAction* PanelExtras::NewAction(const QString& objectName, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(objectName);
  return action;
}

void PanelExtras::CreateActions() {
  const auto bind = [this](QAction* action, auto work) {
    connect(action, &QAction::triggered, this, [work] { Guarded(work); });
  };

  QAction* trend = NewAction(QStringLiteral("ActionTrend"), QStringLiteral("Тренд"));
  trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  bind(trend, [this] { ShowTrend(); });
  QAction* log = NewAction(QStringLiteral("ActionExchangeLog"), QStringLiteral("Журнал обмена"));
  log->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  bind(log, [this] { ShowExchangeLog(); });
  // On the window itself, the shortcuts work whichever control has the
  // focus, and while the working panels are disabled too.
  mainWindow_.addActions({trend, log});

  startRecording_ =
      NewAction(QStringLiteral("ActionStartRecording"), QStringLiteral("Записывать в файл…"));
  bind(startRecording_, [this] { StartRecording(); });
  stopRecording_ =
      NewAction(QStringLiteral("ActionStopRecording"), QStringLiteral("Остановить запись"));
  bind(stopRecording_, [this] { StopRecording(); });

  for (ValueListEditor* table : parts_.measTables) {
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    table->addActions({trend, log, Separator(this), startRecording_, stopRecording_});
  }
  for (int channel = 0; channel < kChannels; ++channel) {
    const QString number = QString::number(channel + 1);
    QAction* save =
        NewAction(QStringLiteral("ActionSaveParams") + number, QStringLiteral("Сохранить в файл…"));
    bind(save, [this, channel] { SaveParams(channel); });
    QAction* load = NewAction(QStringLiteral("ActionLoadParams") + number,
                              QStringLiteral("Загрузить из файла…"));
    bind(load, [this, channel] { LoadParams(channel); });
    ValueListEditor* table = parts_.paramTables[channel];
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    table->addActions({save, load, Separator(this), log});
  }
}

}  // namespace zorit::ui
