// While the working panels are disabled (before the first connect and after
// a disconnect) no click on them reaches the device or changes the window.

#include <QCheckBox>
#include <QTimer>

#include "app/widgets/value_list_editor.h"
#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

// The check box is clicked once per pass, so a click that got through would leave it checked for
// the test to see.
const QStringList kPageButtons = {"ButtonRead",     "ButtonWrite",      "Button3",
                                  "Button2",        "ButtonGetMeas",    "CheckBoxReadMeas",
                                  "ButtonCalZero",  "ButtonCalValue",   "ButtonCalValue2",
                                  "ButtonCalZero2", "ButtonCalValue21", "ButtonCalValue22"};
const QStringList kStatusLabels = {"LabelModbusStat", "LabelCalibModbusStat",
                                   "LabelCalibModbusStat2"};
const QStringList kGrids = {"ValueListEditorParam", "ValueListEditorParam2", "ValueListEditorMeas",
                            "ValueListEditorMeas2"};

// Derives from WindowFixture because PagesTest connects in SetUp, and the first pass needs a
// window that has never been connected.
class DisabledPagesTest : public WindowFixture {
 protected:
  void ClickEveryPageControl() {
    for (const QString& name : kPageButtons) {
      Click(name);
    }
  }

  // The test does not clear the request log between passes, so the second call also covers
  // whatever connecting and disconnecting send.
  void ExpectNothingHappened() {
    EXPECT_TRUE(slave_->Requests().empty());
    for (const QString& label : kStatusLabels) {
      EXPECT_EQ(LabelText(label), QStringLiteral("...")) << label.toStdString();
    }
    for (const QString& name : kGrids) {
      const auto* grid = Find<ui::ValueListEditor>(name);
      // Value counts rows from 1, so the loop runs up to and including RowCount.
      for (int row = 1; row <= grid->RowCount(); ++row) {
        EXPECT_TRUE(grid->Value(row).isEmpty()) << name.toStdString() << " row " << row;
      }
    }
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
    EXPECT_FALSE(Find<QTimer>(QStringLiteral("TimerGetMeas"))->isActive());
    EXPECT_TRUE(errors_.Messages().isEmpty());
  }
};

TEST_F(DisabledPagesTest, ClicksBeforeConnectingAndAfterDisconnectingSendNothing) {
  ClickEveryPageControl();
  ExpectNothingHappened();

  ConnectToSlave();
  Click(QStringLiteral("SpeedButtonDisconnect"));
  // Stops the test unless the window reports the disconnect; otherwise the second pass could click
  // panels that are still enabled.
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Отключено"));
  ClickEveryPageControl();
  ExpectNothingHappened();
}

}  // namespace
}  // namespace zorit::test
