#pragma once
// "Калибровка с проверкой": takes one channel through zero and span (and
// span 2) step by step. The first page takes the device's tag, the
// technician and the cylinders, and reads the channel's block; a page per
// step follows (see guide_step.h); the last page shows every value of the
// steps recorded, the sensor's sensitivity against its earlier
// calibrations, and saves the certificate.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/calibration/guide_state.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

class DeviceJobs;
class DeviceResults;
class GuideStep;
struct FileRequest;

class GuideWindow : public QWidget {
  Q_OBJECT
 public:
  // What the guide needs from the panel around it.
  struct Panel {
    // The records; throws RecordStoreError when the file cannot be opened.
    std::function<RecordStore&()> store;
    // Asks for the file to save the certificate into; empty: cancelled.
    std::function<QString(QWidget*, const FileRequest&)> fileToWrite;
    // A point of the channel's block changed; see GuideState::pointChanged.
    std::function<void(int channel, const Calibration&, const std::optional<ParamImage>&)>
        pointChanged;
    // The device's tag as the technician entered it for a calibration.
    std::function<void(const QString& tag)> tagEntered;
  };
  // The tag and technician typed last in this session.
  struct Memory {
    QString tag;
    QString technician;
  };

  GuideWindow(DeviceResults& results, Panel panel, Memory& memory, QWidget* parent);
  ~GuideWindow() override;

  const GuideState& State() const { return state_; }

  // Saves the certificate of the steps recorded into a file asked for.
  void SaveCertificate();

 private:
  QWidget* BuildStartPage();
  QWidget* BuildResultPage();
  void StartClicked();
  GuideSetup SetupFromPage() const;
  Cylinder CylinderFrom(QLineEdit* gas, QLineEdit* lot, QLineEdit* expires) const;
  void ParamsRead(const struct JobAnswer& answer);
  void BuildSteps();
  void ShowStep(std::size_t index);
  void ShowResult();
  void SaveRecord(CalibrationRecord& record);

  Panel panel_;
  Memory& memory_;
  DeviceJobs* jobs_;
  GuideState state_;
  QStackedWidget* pages_;
  std::vector<GuideStep*> steps_;

  QComboBox* channel_;
  QLineEdit* tag_;
  QLineEdit* technician_;
  QLineEdit* gas_;
  QLineEdit* lot_;
  QLineEdit* expires_;
  QCheckBox* withSpan2_;
  QLineEdit* gas2_;
  QLineEdit* lot2_;
  QLineEdit* expires2_;
  QDoubleSpinBox* tolerance_;
  QDoubleSpinBox* band_;
  QSpinBox* steadyTime_;
  QLabel* startMessage_;
  QPushButton* start_;

  QTableWidget* result_;
  QLabel* sensitivity_;
  QTableWidget* sensitivityHistory_;
};

}  // namespace zorit::ui
