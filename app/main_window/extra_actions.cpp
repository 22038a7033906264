// The actions beyond the main window's buttons, and where each is offered:
// on the context menus (right click) of the tables and of the whole window,
// and, for the two windows, on shortcuts anywhere in the main window. Every
// action is made and placed here.

#include <QAction>
#include <QKeySequence>
#include <QWidget>
#include <array>
#include <initializer_list>

#include "app/main_window/extra_windows.h"
#include "app/support/error_box.h"
#include "app/widgets/value_list_editor.h"

namespace zorit::ui {
namespace {

QAction* Separator(QObject* parent) {
  auto* separator = new QAction(parent);
  separator->setSeparator(true);
  return separator;
}

// The actions as widget's context menu, in this order.
void OfferOn(QWidget& widget, std::initializer_list<QAction*> actions) {
  widget.setContextMenuPolicy(Qt::ActionsContextMenu);
  widget.addActions(actions);
}

}  // namespace

QAction* ExtraWindows::NewAction(const QString& objectName, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(objectName);
  return action;
}

void ExtraWindows::CreateActions() {
  const auto bind = [this](QAction* action, auto work) {
    connect(action, &QAction::triggered, this, [work] { Guarded(work); });
  };

  QAction* trend = NewAction(QStringLiteral("ActionTrend"), QStringLiteral("Тренд"));
  trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  bind(trend, [this] { ShowTrend(); });
  QAction* log = NewAction(QStringLiteral("ActionExchangeLog"), QStringLiteral("Журнал обмена"));
  log->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  bind(log, [this] { ShowExchangeLog(); });

  startRecording_ =
      NewAction(QStringLiteral("ActionStartRecording"), QStringLiteral("Записывать в файл…"));
  bind(startRecording_, [this] { StartRecording(); });
  stopRecording_ =
      NewAction(QStringLiteral("ActionStopRecording"), QStringLiteral("Остановить запись"));
  bind(stopRecording_, [this] { StopRecording(); });

  std::array<QAction*, kChannels> save{};
  std::array<QAction*, kChannels> load{};
  std::array<QAction*, kChannels> loadInto{};
  for (int channel = 0; channel < kChannels; ++channel) {
    const QString number = QString::number(channel + 1);
    save[channel] =
        NewAction(QStringLiteral("ActionSaveParams") + number, QStringLiteral("Сохранить в файл…"));
    bind(save[channel], [this, channel] { SaveParams(channel); });
    load[channel] = NewAction(QStringLiteral("ActionLoadParams") + number,
                              QStringLiteral("Загрузить из файла…"));
    bind(load[channel], [this, channel] { LoadParams(channel); });
    // The same, named with its channel, for the window's own menu.
    loadInto[channel] = NewAction(QStringLiteral("ActionLoadParamsInto") + number,
                                  QStringLiteral("Загрузить из файла в канал %1…").arg(number));
    bind(loadInto[channel], [this, channel] { LoadParams(channel); });
  }

  // The whole window's menu answers a right click wherever no enabled table
  // takes it: on the disabled panels too, so it holds what is of use while
  // disconnected or searching, the end of a recording among it (the
  // recording goes on through a lost line and a disconnect). On the window,
  // the shortcuts also work whichever control has the focus, and while the
  // panels are disabled.
  OfferOn(mainWindow_, {trend, log, stopRecording_, Separator(this), loadInto[0], loadInto[1]});
  for (ValueListEditor* table : parts_.measTables) {
    OfferOn(*table, {trend, log, Separator(this), startRecording_, stopRecording_});
  }
  for (int channel = 0; channel < kChannels; ++channel) {
    OfferOn(*parts_.paramTables[channel], {save[channel], load[channel], Separator(this), log});
  }
}

}  // namespace zorit::ui
