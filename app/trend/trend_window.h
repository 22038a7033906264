#pragma once
// "Тренд": both channels' concentration against time, drawn from the polls
// the panel makes anyway, each channel on its own axis, with a line per
// channel telling whether the reading has settled. The mouse zooms (wheel:
// time; Ctrl+wheel: values) and drags the view, which then holds still while
// polls come in until it is reset (double click, "Сбросить масштаб" or
// Ctrl+0); the line under the chart gives both channels' values at the time
// under the mouse; "Сохранить изображение…" saves the chart as PNG.

#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>

#include "device/steadiness.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace zorit::ui {

class TrendChart;
class TrendHistory;
struct FileRequest;

class TrendWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  // Asks for the file to save into; an empty path means cancelled.
  using ChooseFileToWrite = std::function<QString(QWidget* parent, const FileRequest& request)>;

  TrendWindow(const TrendHistory& history, ChooseFileToWrite chooseFile, QWidget* parent = nullptr);
  ~TrendWindow() override;

  // The history gained a point of channel (0 or 1).
  void PointAdded(int channel);
  // The channel's device name as read from its parameters; empty until then.
  void SetDeviceName(int channel, const QString& name);
  // The tag of the device on the bench, as the technician typed it; empty
  // when none is known. The saved image names it.
  void SetDeviceTag(const QString& tag);

  std::chrono::minutes Span() const;
  SteadinessRule Rule() const;

  // Back to following the newest polls over the chosen span.
  void ResetView();
  // The chart as a PNG file the technician chooses.
  void SaveImage();
  // What the saved image says above the chart: the time shown, the
  // channels and the device's tag.
  QString ImageCaption() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  using Clock = std::chrono::system_clock;

  struct ChannelLine {
    QLabel* steadiness = nullptr;
    QString deviceName;
  };

  void AddChart(QVBoxLayout& layout);
  // Draws the span anew from the history. Polls only ask for it, and the
  // requests of both channels' exchanges of a poll are served at once.
  void Redraw();
  void UpdateSteadiness(int channel);
  QString ChannelTitle(int channel) const;
  void ShowValuesAt(Clock::time_point time);
  QString ValueAt(int channel, Clock::time_point time) const;

  const TrendHistory& history_;
  ChooseFileToWrite chooseFile_;
  TrendChart* chart_;
  QComboBox* span_;
  QDoubleSpinBox* band_;
  QSpinBox* steadyTime_;
  std::array<ChannelLine, kChannels> lines_;
  QLabel* cursor_ = nullptr;
  QTimer* redraw_;
  QString deviceTag_;
};

}  // namespace zorit::ui
