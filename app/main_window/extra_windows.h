#pragma once
// Everything beyond the main window: the trend, the exchange log, the
// recording of polls and the parameter files. The main window's handlers
// tell it of every exchange and every poll; its actions sit on the tables'
// context menus and on the window's shortcuts, and its windows are created
// on first use.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "app/exchange_log/exchange_log_model.h"
#include "app/files/poll_recorder.h"
#include "app/trend/trend_history.h"
#include "link/exchange_record.h"
#include "session/exchange_what.h"

class QAction;
class QLabel;
class QWidget;

namespace zorit::ui {

class ConnectionTooltip;
class ExchangeLogWindow;
class FileChooser;
class TrendWindow;
class ValueListEditor;

class PanelExtras : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  // The two forms the recording's file dialog offers: the CSV of RFC 4180,
  // and the one a spreadsheet opens in columns in the user's locale.
  static inline const QString kRfc4180Filter = QStringLiteral("CSV (*.csv)");
  static inline const QString kSpreadsheetFilter =
      QStringLiteral("CSV для электронных таблиц (*.csv)");

  // What the extras read and mark on the main window.
  struct MainWindowParts {
    std::array<ValueListEditor*, kChannels> measTables;
    std::array<ValueListEditor*, kChannels> paramTables;
    ConnectionTooltip* connectionTooltip;
  };

  PanelExtras(QWidget& mainWindow, const MainWindowParts& parts);
  ~PanelExtras() override;

  // Every exchange the handlers make, after it ended.
  void Journal(const ExchangeWhat& what, const ExchangeRecord& record);
  // A channel's (1 or 2) measurement exchange of a poll, after its table was
  // updated (or kept, when the exchange failed): the trend and the recording.
  void MeasurementShown(int channel, const ExchangeRecord& record);

  // What the actions do.
  void ShowTrend();
  void ShowExchangeLog();
  void StartRecording();
  void StopRecording();
  void SaveParams(int channel);
  void LoadParams(int channel);

  bool Recording() const { return recorder_.Active(); }
  // Replaces the file dialogs (tests answer them without a modal dialog).
  void SetFileChooser(std::unique_ptr<FileChooser> chooser);

  ExchangeLogModel& Log() { return log_; }
  const TrendHistory& History() const { return history_; }
  // The windows once created; null before first use.
  TrendWindow* Trend() const { return trend_; }
  ExchangeLogWindow* LogWindow() const { return logWindow_; }

 private:
  void CreateActions();
  QAction* NewAction(const QString& objectName, const QString& text);
  void ShowRecordingState();
  void TakeDeviceName(int channel, const ExchangeRecord& record);
  void RecordPoll(int channel, const ExchangeRecord& record);

  QWidget& mainWindow_;
  MainWindowParts parts_;
  std::unique_ptr<FileChooser> chooser_;
  ExchangeLogModel log_;
  TrendHistory history_;
  PollRecorder recorder_;
  std::array<QString, kChannels> deviceNames_;
  TrendWindow* trend_ = nullptr;
  ExchangeLogWindow* logWindow_ = nullptr;
  QAction* startRecording_ = nullptr;
  QAction* stopRecording_ = nullptr;
};

}  // namespace zorit::ui
