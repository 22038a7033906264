// The measurement page against the simulated device: what a poll shows, how
// each channel's failure shows, and polling switched on and off.

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "device/meas_block.h"
#include "tests/app/pages_fixture.h"

namespace zorit::test {
namespace {

using namespace std::chrono_literals;

const QString kGrid1 = QStringLiteral("ValueListEditorMeas");
const QString kGrid2 = QStringLiteral("ValueListEditorMeas2");
const QString kStatus = QStringLiteral("LabelModbusStat");
const QString kPollButton = QStringLiteral("ButtonGetMeas");
const QString kPollBox = QStringLiteral("CheckBoxReadMeas");

MeasImage ImageOf(std::string_view hex) {
  const Frame bytes = HexBytes(hex);
  MeasImage image{};
  std::copy_n(bytes.begin(), image.size(), image.begin());
  return image;
}

// A typical reading: concentration 1.2345, counts 812 at 406 mV,
// 21.7 degrees, a 3700 mV battery, 12.5 mA, 480 and 90 minutes, 85 %, 0.05 mA.
const MeasImage kTypicalReading =
    ImageOf("04 19 3F 9E 03 2C 01 96 99 9A 41 AD 0E 74 00 00 41 48 01 E0 00 5A 00 55 CC CD 3D 4C");
const QStringList kTypicalReadingComma = {"01,23", "406", "812", "21,7", "3700",
                                          "12,5",  "480", "90",  "85",   "00,1"};
const QStringList kTypicalReadingPoint = {"01.23", "406", "812", "21.7", "3700",
                                          "12.5",  "480", "90",  "85",   "00.1"};

// Bit patterns at the edges: -0.004 (rounds to zero), counts FF FF, millivolts
// 80 00, a quiet NaN FF FF FF FF, plus infinity, and a signalling NaN 7FA00000.
const MeasImage kOddPatterns =
    ImageOf("12 6F BB 83 FF FF 80 00 FF FF FF FF 00 00 00 00 7F 80 00 01 FF FE 00 64 00 00 7F A0");
const QStringList kOddPatternsComma = {"00,00", "32768", "65535", "NAN", "0",
                                       "INF",   "1",     "65534", "100", "NAN"};

const Frame kChannel1Request = HexBytes("01 04 00 00 00 0E 71 CE");
const Frame kChannel2Request = HexBytes("01 04 00 20 00 0E 70 04");

class MeasPageTest : public PagesTest {
 protected:
  void SetImages(const MeasImage& channel1, const MeasImage& channel2) {
    const auto lock = slave_->ModelLock();
    slave_->Model().SetMeasImage(0, channel1);
    slave_->Model().SetMeasImage(1, channel2);
  }

  QTimer* PollTimer() const { return Find<QTimer>(QStringLiteral("TimerGetMeas")); }

  // Lets the event loop run for a while, so timer ticks that fall due run
  // their polls.
  static void RunEventsFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    WaitUntil([end] { return std::chrono::steady_clock::now() >= end; }, duration + kWaitLimit);
  }
};

TEST_F(MeasPageTest, PollShowsBothChannelsInRowOrderWithTheUsersSeparator) {
  SetImages(kTypicalReading, kOddPatterns);

  Click(kPollButton);

  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Request, kChannel2Request}));
  EXPECT_EQ(GridValues(kGrid1), kTypicalReadingComma);
  EXPECT_EQ(GridValues(kGrid2), kOddPatternsComma);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_FALSE(PollTimer()->isActive()) << "a press polls once and leaves polling off";

  // The separator is read anew for every poll.
  UseLocale(QLocale::c());
  Click(kPollButton);
  EXPECT_EQ(GridValues(kGrid1), kTypicalReadingPoint);
  EXPECT_EQ(GridValues(kGrid2).first(), QStringLiteral("00.00"));
}

struct PollFault {
  const char* name;
  sim::Fault fault;
  int channel;  // 0: both
  bool leftUpdated;
  bool rightUpdated;
  const char* status;

  friend void PrintTo(const PollFault& c, std::ostream* os) { *os << c.name; }
};

class MeasPollFaultTest : public MeasPageTest, public ::testing::WithParamInterface<PollFault> {};

// Both grids first show the typical reading; the device then changes to the
// odd patterns and one poll runs with the fault. A grid whose exchange failed
// keeps the typical reading. The fault cleared, the next poll shows both.
TEST_P(MeasPollFaultTest, FailedChannelKeepsItsValuesAndTheLabelEndsWithChannel2) {
  const PollFault& c = GetParam();
  SetImages(kTypicalReading, kTypicalReading);
  Click(kPollButton);
  ASSERT_EQ(GridValues(kGrid2), kTypicalReadingComma);

  SetImages(kOddPatterns, kOddPatterns);
  slave_->SetFault(c.fault, c.channel);
  Click(kPollButton);
  EXPECT_EQ(GridValues(kGrid1), c.leftUpdated ? kOddPatternsComma : kTypicalReadingComma);
  EXPECT_EQ(GridValues(kGrid2), c.rightUpdated ? kOddPatternsComma : kTypicalReadingComma);
  EXPECT_EQ(LabelText(kStatus), QString::fromUtf8(c.status));
  EXPECT_TRUE(LabelShowsWholeText(kStatus));

  slave_->SetFault(sim::Fault::None);
  Click(kPollButton);
  EXPECT_EQ(GridValues(kGrid1), kOddPatternsComma);
  EXPECT_EQ(GridValues(kGrid2), kOddPatternsComma);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MeasPollFaultTest,
    ::testing::Values(PollFault{"Channel1Silent", sim::Fault::Silent, 1, false, true, "OK"},
                      PollFault{"Channel2BadCrc", sim::Fault::BadCrc, 2, true, false, "Error"},
                      PollFault{"BothSilent", sim::Fault::Silent, 0, false, false, "Error"},
                      // Nothing of channel 1's refused reply reaches channel 2's exchange.
                      PollFault{"Channel1ExceptionLeavesChannel2Alone", sim::Fault::ExceptionReply,
                                1, false, true, "OK"},
                      PollFault{"Channel2FromAnotherSlave", sim::Fault::ForeignAddress, 2, true,
                                false, "Error"}),
    [](const ::testing::TestParamInfo<PollFault>& info) { return std::string(info.param.name); });

// The grid's values as drawn: greyed in the palette's disabled text colour,
// or in the grid's own text colour.
bool DrawnGreyed(const ui::ValueListEditor& grid) {
  const QColor grey = grid.palette().color(QPalette::Disabled, QPalette::Text);
  EXPECT_NE(grey, grid.palette().color(QPalette::Active, QPalette::Text));
  int greyed = 0;
  for (int row = 0; row < grid.RowCount(); ++row) {
    const QVariant colour = grid.item(row, 1)->data(Qt::ForegroundRole);
    greyed += colour.isValid() && colour.value<QBrush>().color() == grey ? 1 : 0;
  }
  EXPECT_TRUE(greyed == 0 || greyed == grid.RowCount()) << "all rows alike";
  return greyed == grid.RowCount();
}

// Channel 2 stops answering: its values stay, greyed, and its tooltip tells
// why and when they were read; channel 1 stays as it was. When channel 2
// answers again its values are fresh.
TEST_F(MeasPageTest, AChannelThatStopsAnsweringIsGreyedUntilItAnswersAgain) {
  const auto* left = Find<ui::ValueListEditor>(kGrid1);
  const auto* right = Find<ui::ValueListEditor>(kGrid2);
  SetImages(kTypicalReading, kTypicalReading);
  Click(kPollButton);
  ASSERT_EQ(GridValues(kGrid2), kTypicalReadingComma);
  EXPECT_FALSE(DrawnGreyed(*left));
  EXPECT_FALSE(DrawnGreyed(*right));
  const QString readTooltip = right->toolTip();
  EXPECT_TRUE(readTooltip.startsWith(QStringLiteral("Значения прочитаны ")))
      << readTooltip.toStdString();

  slave_->SetFault(sim::Fault::Silent, 2);
  SetImages(kOddPatterns, kOddPatterns);
  Click(kPollButton);
  EXPECT_EQ(GridValues(kGrid2), kTypicalReadingComma);
  EXPECT_TRUE(DrawnGreyed(*right));
  EXPECT_FALSE(DrawnGreyed(*left));
  EXPECT_EQ(GridValues(kGrid1), kOddPatternsComma);
  const QString staleTooltip = right->toolTip();
  EXPECT_TRUE(staleTooltip.contains(QStringLiteral("нет ответа"))) << staleTooltip.toStdString();
  // The time of the last good read, as the fresh tooltip gave it.
  EXPECT_TRUE(staleTooltip.contains(readTooltip.mid(readTooltip.lastIndexOf(' ') - 10)))
      << staleTooltip.toStdString();

  slave_->SetFault(sim::Fault::None);
  Click(kPollButton);
  EXPECT_EQ(GridValues(kGrid2), kOddPatternsComma);
  EXPECT_FALSE(DrawnGreyed(*right));
  EXPECT_TRUE(right->toolTip().startsWith(QStringLiteral("Значения прочитаны ")));
}

TEST_F(MeasPageTest, APressWhilePollingPollsOnceAndLeavesTheTimerRunning) {
  Click(kPollBox);
  ASSERT_TRUE(PollTimer()->isActive());
  const std::size_t before = Requests().size();
  Click(kPollButton);
  EXPECT_GE(Requests().size(), before + 2);
  EXPECT_TRUE(PollTimer()->isActive());
  EXPECT_TRUE(Find<QCheckBox>(kPollBox)->isChecked());
}

TEST_F(MeasPageTest, CheckingTheBoxPollsAtOnceThenEverySecondUntilUnchecked) {
  constexpr auto kQuiet = 1500ms;

  const auto checked = std::chrono::steady_clock::now();
  Click(kPollBox);
  // The first poll ran inside the click, before the timer started.
  EXPECT_EQ(Requests().size(), 2U);
  EXPECT_TRUE(PollTimer()->isActive());

  // Three more polls come on their own; ticks come no faster than once a
  // second, however busy the machine.
  ASSERT_TRUE(WaitUntil([this] { return Requests().size() >= 2U + 3 * 2; }, 10s));
  const auto elapsed = std::chrono::steady_clock::now() - checked;
  EXPECT_GE(elapsed, 3 * 1000ms - 50ms);

  Click(kPollBox);
  EXPECT_FALSE(Find<QCheckBox>(kPollBox)->isChecked());
  EXPECT_FALSE(PollTimer()->isActive());
  const std::size_t atStop = Requests().size();
  const QStringList left = GridValues(kGrid1);
  const QStringList right = GridValues(kGrid2);

  RunEventsFor(kQuiet);
  EXPECT_EQ(Requests().size(), atStop);
  EXPECT_EQ(GridValues(kGrid1), left);
  EXPECT_EQ(GridValues(kGrid2), right);
  EXPECT_FALSE(left.first().isEmpty());
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
}

// Each tick's poll brings the device's current values into both grids. Where
// ZORIT_PAGES_SNAPSHOT names a file, the polling window is saved there as a
// picture (the build runs this once on a real X server).
TEST_F(MeasPageTest, PollingRefreshesBothGridsWithTheDevicesCurrentValues) {
  SetImages(kTypicalReading, kTypicalReading);
  Click(kPollBox);
  ASSERT_EQ(GridValues(kGrid2), kTypicalReadingComma);

  SetImages(kOddPatterns, kOddPatterns);
  EXPECT_TRUE(WaitUntil([this] {
    return GridValues(kGrid1) == kOddPatternsComma && GridValues(kGrid2) == kOddPatternsComma;
  }));
  SetImages(kTypicalReading, kOddPatterns);
  EXPECT_TRUE(WaitUntil([this] { return GridValues(kGrid1) == kTypicalReadingComma; }));
  EXPECT_TRUE(PollTimer()->isActive());

  const QString snapshot = qEnvironmentVariable("ZORIT_PAGES_SNAPSHOT");
  if (!snapshot.isEmpty()) {
    EXPECT_TRUE(Window().grab().save(snapshot)) << snapshot.toStdString();
  }
}

TEST_F(MeasPageTest, DisconnectingStopsPollingAndKeepsTheValues) {
  constexpr auto kQuiet = 1500ms;
  SetImages(kTypicalReading, kOddPatterns);
  Click(kPollBox);
  ASSERT_TRUE(WaitUntil([this] { return Requests().size() >= 4; }));

  Click(QStringLiteral("SpeedButtonDisconnect"));
  EXPECT_FALSE(Find<QCheckBox>(kPollBox)->isChecked());
  EXPECT_FALSE(PollTimer()->isActive());
  const std::size_t atStop = Requests().size();

  RunEventsFor(kQuiet);
  EXPECT_EQ(Requests().size(), atStop);
  EXPECT_EQ(GridValues(kGrid1), kTypicalReadingComma);
  EXPECT_EQ(GridValues(kGrid2), kOddPatternsComma);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
}

}  // namespace
}  // namespace zorit::test
