#pragma once
// "Калибровка с проверкой": takes one channel through zero and span (and
// span 2) step by step. The first page takes the device's tag, the
// technician and the cylinders, and reads the channel's block; a page per
// step follows (see guide_step.h); the last page shows every value of the
// steps recorded, the sensor's sensitivity against its earlier
// calibrations, and saves the certificate.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "app/calibration/cylinder_fields.h"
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
  // What the first page held when a guide started, to offer again.
  struct Entries {
    QString technician;
    int intervalMonths = kDefaultIntervalMonths;
    // Zero gas, span gas, span gas 2: the concentration (none for zero), the
    // lot, whether it has none, the expiry.
    struct CylinderTexts {
      QString gas;
      QString lot;
      bool lotNone = false;
      QString expires;
    };
    std::array<CylinderTexts, 3> cylinders;
  };
  // The tag typed last in this session, and the entries of the last guide
  // of each tag.
  struct Memory {
    QString tag;
    std::map<QString, Entries> byTag;
  };

  GuideWindow(DeviceResults& results, Panel panel, Memory& memory, QWidget* parent);
  ~GuideWindow() override;

  const GuideState& State() const { return state_; }

  // Sets the first page to the channel of the device tagged so, offering
  // that tag's last entries, while the first page is shown: a guide under
  // way is left as it is.
  void OfferFor(int channel, const QString& tag);

  // Saves the certificate of the steps recorded into a file asked for.
  void SaveCertificate();

 private:
  QWidget* BuildStartPage();
  QWidget* BuildResultPage();
  void StartClicked();
  GuideSetup SetupFromPage() const;
  // The entries against the block just read: refused on the first page, so
  // a cylinder found wrong there costs no command.
  // Null before the block is read: the expiry dates alone.
  void CheckCylinders(const ParamBlock* block) const;
  void ParamsRead(const struct JobAnswer& answer);
  void RememberEntries();
  // The entries of the tag's last guide, in this session or on record.
  void OfferEntriesOf(const QString& tag);
  Entries EntriesOnRecord(const QString& tag) const;
  void ShowEntries(const Entries& entries);
  void BuildSteps();
  void ShowStep(std::size_t index);
  void ShowStart();
  // Pages are counted from the first page to the result page.
  int PageCount() const;
  void CancelClicked();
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
  std::array<CylinderFields, 3> cylinders_;  // zero, span, span 2
  QCheckBox* withSpan2_;
  QSpinBox* interval_;
  QDoubleSpinBox* tolerance_;
  QDoubleSpinBox* band_;
  QSpinBox* steadyTime_;
  QLabel* startMessage_;
  QPushButton* start_;

  QLabel* verdict_;
  QLabel* resultCounter_;
  QTableWidget* result_;
  QLabel* sensitivity_;
  QTableWidget* sensitivityHistory_;
};

}  // namespace zorit::ui
