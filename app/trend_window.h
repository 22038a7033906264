#pragma once
// "Тренд": both channels' concentration against time, drawn from the polls
// the panel makes anyway, each channel on its own axis, with a line per
// channel telling whether the reading has settled. A build without Qt Charts
// (ZORIT_WITH_CHARTS 0) shows the latest reading of each channel instead of
// the chart, and says why.

#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

#include "device/steadiness.h"

class QChart;
class QComboBox;
class QDateTimeAxis;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QSpinBox;
class QTimer;
class QVBoxLayout;
class QValueAxis;

namespace zorit::ui {

class TrendHistory;

class TrendWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  explicit TrendWindow(const TrendHistory& history, QWidget* parent = nullptr);
  ~TrendWindow() override;

  // The history gained a point of channel (0 or 1).
  void PointAdded(int channel);
  // The channel's device name as read from its parameters; empty until then.
  void SetDeviceName(int channel, const QString& name);

  std::chrono::minutes Span() const;
  SteadinessRule Rule() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct ChannelLine {
    QValueAxis* axis = nullptr;
    QLabel* steadiness = nullptr;
    QLabel* latest = nullptr;  // without the chart only
    // One series per stretch of good polls: a failed poll ends a stretch.
    std::vector<QLineSeries*> stretches;
    QString deviceName;
  };

  // Draws the span anew from the history. Polls only ask for it, and the
  // requests of both channels' exchanges of a poll are served at once.
  void Redraw();
  void KeepStretches(int channel, std::size_t count);
  QLineSeries* NewStretch(int channel);
  std::chrono::system_clock::time_point NewestTime() const;
  std::chrono::system_clock::time_point ShownFrom() const;
  void UpdateTimeAxis();
  void UpdateValueAxis(int channel);
  void UpdateSteadiness(int channel);
  void UpdateAxisTitle(int channel);
  void UpdateLatest(int channel);
  void AddChart(QVBoxLayout& layout);
  QString ChannelTitle(int channel) const;

  const TrendHistory& history_;
  QChart* chart_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QComboBox* span_;
  QDoubleSpinBox* band_;
  QSpinBox* steadyTime_;
  std::array<ChannelLine, kChannels> lines_;
  QTimer* redraw_;
};

}  // namespace zorit::ui
