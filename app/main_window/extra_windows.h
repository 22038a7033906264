#pragma once
// The owner of what lies beyond the main window: the trend and the exchange
// log windows (created on first use), the history and the log they show,
// the recording of polls and the parameter files. Each part connects itself
// to the device results it needs; the actions that open them sit on the
// tables' context menus and on the window's shortcuts (extra_actions.cpp).

#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "app/exchange_log/exchange_log_model.h"
#include "app/files/csv_forms.h"
#include "app/files/poll_recording.h"
#include "app/trend/trend_history.h"

class QAction;
class QWidget;

namespace zorit::ui {

class DeviceResults;
class ExchangeLogWindow;
class FileChooser;
class TrendWindow;
class ValueListEditor;

class ExtraWindows : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  // The two forms the recording's file dialog offers: the CSV of RFC 4180,
  // and the one a spreadsheet opens in columns in the user's locale.
  static inline const QString& kRfc4180Filter = kRfc4180CsvFilter;
  static inline const QString& kSpreadsheetFilter = kSpreadsheetCsvFilter;

  // The main window's tables the actions are offered on and the files read
  // and fill.
  struct MainWindowParts {
    std::array<ValueListEditor*, kChannels> measTables;
    std::array<ValueListEditor*, kChannels> paramTables;
  };

  ExtraWindows(QWidget& mainWindow, DeviceResults& results, const MainWindowParts& parts);
  ~ExtraWindows() override;

  // What the actions do.
  void ShowTrend();
  void ShowExchangeLog();
  void StartRecording();
  void StopRecording();
  // channel: 0 or 1.
  void SaveParams(int channel);
  void LoadParams(int channel);

  bool Recording() const { return recording_->Active(); }
  PollRecording& Recorder() const { return *recording_; }
  // Replaces the file dialogs (tests answer them without a modal dialog).
  void SetFileChooser(std::unique_ptr<FileChooser> chooser);
  // The device's tag where one is known (the guide's), for the trend's picture.
  void SetDeviceTag(const QString& tag);

  ExchangeLogModel& Log() { return log_; }
  const TrendHistory& History() const { return history_; }
  // The windows once created; null before first use.
  TrendWindow* Trend() const { return trend_; }
  ExchangeLogWindow* LogWindow() const { return logWindow_; }

 private:
  void FollowResults();
  void AddToTrend(int channel, const TrendPoint& point);
  void CreateActions();
  QAction* NewAction(const QString& objectName, const QString& text);
  void ShowRecordingState();

  QWidget& mainWindow_;
  DeviceResults& results_;
  MainWindowParts parts_;
  std::unique_ptr<FileChooser> chooser_;
  ExchangeLogModel log_;
  TrendHistory history_;
  PollRecording* recording_;
  QString deviceTag_;
  TrendWindow* trend_ = nullptr;
  ExchangeLogWindow* logWindow_ = nullptr;
  QAction* startRecording_ = nullptr;
  QAction* stopRecording_ = nullptr;
};

}  // namespace zorit::ui
