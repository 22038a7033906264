// The calibration page against the simulated device: each button's request
// on the wire, the calibration the device then performs and the new point
// the table then shows, and how each channel's label reports.

#include <ostream>
#include <string>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "tests/app/pages_fixture.h"

namespace zorit::test {
namespace {

const QString kLabel1 = QStringLiteral("LabelCalibModbusStat");
const QString kLabel2 = QStringLiteral("LabelCalibModbusStat2");
const QString kStart = QStringLiteral("...");

// The ADC counts the device reads while calibrating, and the calibration
// points it holds before.
constexpr std::uint16_t kCountsNow = 1234;
constexpr std::uint16_t kZeroBefore = 11;
constexpr std::uint16_t kValueBefore = 22;
constexpr std::uint16_t kValue2Before = 33;
// "Ниж. порог 1", typed into before a command.
constexpr int kThresholdRow = 5;

enum class Point { Zero, Value, Value2 };

struct CalibrationButton {
  const char* button;
  const char* request;
  int channel;
  Point point;
  const char* readButton;
  const char* writeButton;
  const char* grid;

  friend void PrintTo(const CalibrationButton& c, std::ostream* os) { *os << c.button; }
};

const CalibrationButton kButtons[] = {
    {"ButtonCalZero", "01 10 00 10 00 01 02 01 00 A5 50", 0, Point::Zero, "ButtonRead",
     "ButtonWrite", "ValueListEditorParam"},
    {"ButtonCalValue", "01 10 00 11 00 01 02 01 00 A4 81", 0, Point::Value, "ButtonRead",
     "ButtonWrite", "ValueListEditorParam"},
    {"ButtonCalValue2", "01 10 00 12 00 01 02 01 00 A4 B2", 0, Point::Value2, "ButtonRead",
     "ButtonWrite", "ValueListEditorParam"},
    {"ButtonCalZero2", "01 10 00 30 00 01 02 01 00 A2 30", 1, Point::Zero, "Button3", "Button2",
     "ValueListEditorParam2"},
    {"ButtonCalValue21", "01 10 00 31 00 01 02 01 00 A3 E1", 1, Point::Value, "Button3", "Button2",
     "ValueListEditorParam2"},
    {"ButtonCalValue22", "01 10 00 32 00 01 02 01 00 A3 D2", 1, Point::Value2, "Button3", "Button2",
     "ValueListEditorParam2"},
};

class CalibPageTest : public PagesTest {
 protected:
  void PrepareDevice() {
    const auto lock = slave_->ModelLock();
    for (int channel = 0; channel < 2; ++channel) {
      MeasBlock reading;
      reading.AdcCounts = kCountsNow;
      slave_->Model().SetMeasurements(channel, reading);
      ParamBlock block = slave_->Model().Parameters(channel);
      block.AdcCalZero = kZeroBefore;
      block.AdcCalValue = kValueBefore;
      block.AdcCalValue2 = kValue2Before;
      slave_->Model().SetParameters(channel, block);
    }
  }
  static QString OtherGrid(const CalibrationButton& c) {
    return QString::fromUtf8(c.channel == 0 ? "ValueListEditorParam2" : "ValueListEditorParam");
  }
  ParamBlock DeviceBlock(int channel) {
    const auto lock = slave_->ModelLock();
    return slave_->Model().Parameters(channel);
  }
};

class CalibButtonTest : public CalibPageTest,
                        public ::testing::WithParamInterface<CalibrationButton> {};

// The channel's table read first and a threshold typed into it; the command
// then brings the new point into its row (13 to 15 are the zero, value and
// value 2 points) and leaves every other row as shown, the typed threshold
// included, so a write afterwards carries both.
TEST_P(CalibButtonTest, SendsItsCommandAndShowsTheNewPointWhichAWriteKeeps) {
  const CalibrationButton& c = GetParam();
  PrepareDevice();
  const QString grid = QString::fromUtf8(c.grid);
  Click(QString::fromUtf8(c.readButton));
  TypeIntoCell(grid, kThresholdRow, QStringLiteral("7,5"));
  QStringList shown = GridValues(grid);
  slave_->ClearRequests();

  Click(QString::fromUtf8(c.button));

  ASSERT_FALSE(Requests().empty());
  EXPECT_EQ(Requests().front(), HexBytes(c.request));
  const QString& ownLabel = c.channel == 0 ? kLabel1 : kLabel2;
  const QString& otherLabel = c.channel == 0 ? kLabel2 : kLabel1;
  EXPECT_EQ(LabelText(ownLabel), QStringLiteral("OK"));
  EXPECT_TRUE(LabelShowsWholeText(ownLabel));
  EXPECT_EQ(LabelText(otherLabel), kStart);
  EXPECT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"))
      << "the status of the read before, untouched";

  const int pointRow = 13 + static_cast<int>(c.point);
  shown[pointRow - 1] = QString::number(kCountsNow);
  EXPECT_EQ(GridValues(grid), shown);
  EXPECT_EQ(GridValues(OtherGrid(c)), QStringList(15, QString()));
  const ParamBlock other = DeviceBlock(1 - c.channel);
  EXPECT_EQ(other.AdcCalZero, kZeroBefore);
  EXPECT_EQ(other.AdcCalValue, kValueBefore);
  EXPECT_EQ(other.AdcCalValue2, kValue2Before);

  Click(QString::fromUtf8(c.writeButton));
  EXPECT_TRUE(errors_.Messages().isEmpty());
  const ParamBlock stored = DeviceBlock(c.channel);
  EXPECT_EQ(stored.LowerThreshold1, 7.5F);
  const auto point = [&](Point p, std::uint16_t before) {
    return c.point == p ? kCountsNow : before;
  };
  EXPECT_EQ(stored.AdcCalZero, point(Point::Zero, kZeroBefore));
  EXPECT_EQ(stored.AdcCalValue, point(Point::Value, kValueBefore));
  EXPECT_EQ(stored.AdcCalValue2, point(Point::Value2, kValue2Before));
}

// The command is taken but the read after it gets no answer: the point's row
// no longer knows the device's value and is emptied, so a write is refused
// before anything is sent instead of putting the old point back. The label
// reports the command.
TEST_P(CalibButtonTest, AFailedReadBackEmptiesThePointsRowAndTheWriteIsRefused) {
  const CalibrationButton& c = GetParam();
  PrepareDevice();
  const QString grid = QString::fromUtf8(c.grid);
  Click(QString::fromUtf8(c.readButton));
  QStringList shown = GridValues(grid);
  slave_->LimitFaultsToFunction(kReadHoldingFunction);
  slave_->SetFault(sim::Fault::Silent);

  Click(QString::fromUtf8(c.button));

  const QString& ownLabel = c.channel == 0 ? kLabel1 : kLabel2;
  EXPECT_EQ(LabelText(ownLabel), QStringLiteral("OK"));
  const int pointRow = 13 + static_cast<int>(c.point);
  shown[pointRow - 1] = QString();
  EXPECT_EQ(GridValues(grid), shown);

  slave_->ClearRequests();
  Click(QString::fromUtf8(c.writeButton));
  EXPECT_EQ(errors_.Messages(), QStringList{QStringLiteral("'' is not a valid integer value")});
  EXPECT_TRUE(Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, CalibButtonTest, ::testing::ValuesIn(kButtons),
                         [](const ::testing::TestParamInfo<CalibrationButton>& info) {
                           return std::string(info.param.button);
                         });

struct CommandFault {
  const char* name;
  sim::Fault fault;

  friend void PrintTo(const CommandFault& c, std::ostream* os) { *os << c.name; }
};

class CalibFaultTest : public CalibPageTest, public ::testing::WithParamInterface<CommandFault> {};

// A good command first, so the failure must replace "OK"; channel 1's label
// never changes.
TEST_P(CalibFaultTest, FailedCommandReplacesOkWithErrorInItsChannelsLabelOnly) {
  Click(QStringLiteral("ButtonCalValue21"));
  ASSERT_EQ(LabelText(kLabel2), QStringLiteral("OK"));

  slave_->SetFault(GetParam().fault);
  Click(QStringLiteral("ButtonCalValue22"));

  EXPECT_EQ(LabelText(kLabel2), QStringLiteral("Error"));
  EXPECT_TRUE(LabelShowsWholeText(kLabel2));
  EXPECT_EQ(LabelText(kLabel1), kStart);
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, CalibFaultTest,
                         ::testing::Values(CommandFault{"NoDevice", sim::Fault::Silent},
                                           CommandFault{"ExceptionReply",
                                                        sim::Fault::ExceptionReply},
                                           CommandFault{"BadCrc", sim::Fault::BadCrc}),
                         [](const ::testing::TestParamInfo<CommandFault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zorit::test
