#pragma once
// The guided calibration and the records window end to end: the window
// connected to the simulated device, the guide and the records window
// driven by clicks and keys, the records kept in a file of the test's own
// and the file dialogs answered from a list.

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/calibration_guide/calibration_extras.h"
#include "records/calibration_record.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {

// Types text into the widget key by key, Cyrillic included.
void TypeLetters(QWidget& widget, const QString& text);

class GuideTest : public ExtrasTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  ui::CalibrationExtras& Calibration() const;
  // The guide opened with Ctrl+K.
  ui::GuideWindow& OpenGuide();
  // The guide's first page filled in, the steadiness rule shortened (to a
  // second unless told), and "Далее" pressed; the zero step's page once it shows.
  struct Entries {
    QString tag = QStringLiteral("Т-17");
    QString technician = QStringLiteral("Иванов И. И.");
    QString gas = QStringLiteral("2,5");
    QString lot = QStringLiteral("L-4521");
    QString expires = QStringLiteral("2099-12-31");
    int steadySeconds = 1;
  };
  void StartGuide(const Entries& entries);

  // The device reads these ADC counts and this concentration on the channel
  // until told otherwise (or until a calibration moves the concentration).
  void HoldReading(int channel, std::uint16_t counts, float concentration);

  // A control of the guide by name.
  template <class Control = QWidget>
  Control* InGuide(const QString& name) const {
    auto* control = Calibration().Guide()->findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << "no control " << name.toStdString() << " in the guide";
    return control;
  }
  void ClickInGuide(const QString& name);
  void TypeInGuide(const QString& name, const QString& text);
  bool WaitEnabled(const QString& name);
  QString GuideText(const QString& labelName) const;
  // Waits for the guide's question and answers it with a click.
  void Answer(QMessageBox::StandardButton button);

  // The file the records go to in this test, and what it holds.
  QString RecordsPath() const { return records_.filePath(QStringLiteral("calibrations.sqlite")); }
  std::vector<CalibrationRecord> StoredRecords() const;
  void AddRecord(const CalibrationRecord& record) const;
  void AnswerNextGuideFileDialog(const QString& path) {
    guideFiles_->answers.push_back({path, QString()});
  }
  // The text of a PDF as pdftotext gives it.
  static QString PdfText(const QString& path);

 private:
  QTemporaryDir records_;
  std::shared_ptr<ScriptedChooser::Script> guideFiles_;
};

}  // namespace zorit::test
