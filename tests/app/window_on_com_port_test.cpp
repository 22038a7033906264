// The window on Windows (under Wine) as a technician uses it, through COM
// ports behind which the test runner started simulated devices: connecting,
// reading and writing both parameter tables, polling, the exchange log, the
// recording, parameter files, the trend, the guided calibration and its
// record in the records window; and the ports that fail, each with its
// reason and the tables as they were.

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "app/calibration/record_fields.h"
#include "app/calibration/records_window.h"
#include "app/exchange_log/exchange_log_model.h"
#include "app/exchange_log/exchange_log_window.h"
#include "app/trend/trend_chart.h"
#include "app/trend/trend_window.h"
#include "device/measurement_csv.h"
#include "records/calibration_record.h"
#include "records/record_store.h"
#include "tests/app/scripted_chooser.h"
#include "tests/app/window_driver.h"
#include "tests/link/sim_ports.h"

namespace zorit::test {
namespace {

const QString kConnection = QStringLiteral("LabelConnStat");
const QString kStatus = QStringLiteral("LabelModbusStat");
const QString kMeas1 = QStringLiteral("ValueListEditorMeas");
const QString kMeas2 = QStringLiteral("ValueListEditorMeas2");
const QString kParam1 = QStringLiteral("ValueListEditorParam");
const QString kParam2 = QStringLiteral("ValueListEditorParam2");
// Row of the device's name in a parameter table: free text, written as typed.
constexpr int kNameRow = 11;

QString PortOf(const std::optional<std::string>& port) {
  return port ? QString::fromStdString(*port) : QString();
}

// The COM port of a simulated device answering on both channels.
QString GoodPort() {
  return PortOf(testing::SimulatedDevicePort("none", 0));
}

class ComPortWindowTest : public WindowDriver, public ScriptedFiles {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ready());
    ASSERT_FALSE(GoodPort().isEmpty()) << "no simulated device in ZORIT_SIM_PORTS; run through "
                                          "cmake/wine-run";
    WindowDriver::SetUp();
    AnswerFor(Extras());
  }

  QString RecordsPath() const { return PathInTestFolder(QStringLiteral("calibrations.sqlite")); }

  void ConnectToGoodPort() {
    ConnectTo(GoodPort());
    ASSERT_EQ(LabelText(kConnection), QStringLiteral("Подключено"));
  }

  static bool AllFilled(const QStringList& values) {
    return !values.isEmpty() && !values.contains(QString());
  }
  static bool AllEmpty(const QStringList& values) {
    return !values.isEmpty() && values.count(QString()) == values.size();
  }

 private:
  // A Russian system: the tables show decimal commas.
  ScopedLocale russian_{QLocale(QLocale::Russian, QLocale::Russia)};
  ScopedRecordsFile records_{RecordsPath()};
};

TEST_F(ComPortWindowTest, ReadsBothTablesAndPollsBothChannels) {
  ConnectToGoodPort();
  for (const QString& button :
       {QStringLiteral("ButtonRead"), QStringLiteral("Button3"), QStringLiteral("ButtonGetMeas")}) {
    Click(button);
    EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK")) << button.toStdString();
  }
  for (const QString& grid : {kParam1, kParam2, kMeas1, kMeas2}) {
    EXPECT_TRUE(AllFilled(GridValues(grid))) << grid.toStdString();
  }
  EXPECT_EQ(GridValues(kParam1)[kNameRow - 1], QStringLiteral("CH4"));
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// What a read shows after a write is what the device kept, not the text
// left in the table: the table is changed again before reading back.
TEST_F(ComPortWindowTest, WrittenTextIsWhatTheDeviceGivesBack) {
  ConnectToGoodPort();
  Click(QStringLiteral("Button3"));
  TypeIntoCell(kParam2, kNameRow, QStringLiteral("Штр4"));
  Click(QStringLiteral("Button2"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  TypeIntoCell(kParam2, kNameRow, QStringLiteral("нет"));

  Click(QStringLiteral("Button3"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_EQ(GridValues(kParam2)[kNameRow - 1], QStringLiteral("Штр4"));
}

TEST_F(ComPortWindowTest, SilentChannelShowsErrorAndTheOtherStillAnswers) {
  const QString port = PortOf(testing::SimulatedDevicePort("silent", 2));
  ASSERT_FALSE(port.isEmpty());
  ConnectTo(port);
  ASSERT_EQ(LabelText(kConnection), QStringLiteral("Подключено"));

  Click(QStringLiteral("Button3"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Error"));
  EXPECT_TRUE(AllEmpty(GridValues(kParam2)));
  Click(QStringLiteral("ButtonRead"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_TRUE(AllFilled(GridValues(kParam1)));
}

TEST_F(ComPortWindowTest, PortThatIsNoSerialLineIsRefusedWithItsReason) {
  const QString port = PortOf(testing::NullDevicePort());
  ASSERT_FALSE(port.isEmpty());
  ConnectTo(port);
  EXPECT_EQ(LabelText(kConnection), QStringLiteral("Ошибка"));
  const QString reason = Find<QLabel>(kConnection)->toolTip();
  EXPECT_TRUE(reason.contains(port)) << reason.toStdString();

  ConnectTo(QStringLiteral("COM250"));
  EXPECT_EQ(LabelText(kConnection), QStringLiteral("Ошибка"));
  EXPECT_TRUE(Find<QLabel>(kConnection)->toolTip().contains(QStringLiteral("COM250")));
}

TEST_F(ComPortWindowTest, ExchangeLogShowsEachExchangeOfAPoll) {
  ConnectToGoodPort();
  ui::ExchangeLogWindow* log = OpenLog();
  ASSERT_NE(log, nullptr);
  Click(QStringLiteral("ButtonGetMeas"));

  auto* table = log->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(WaitUntil([table] { return table->model()->rowCount() == 2; }))
      << table->model()->rowCount();
  const auto cell = [table](int row, int column) {
    return table->model()->index(row, column).data().toString();
  };
  EXPECT_EQ(cell(0, ui::ExchangeLogModel::kWhat), QStringLiteral("измерения, канал 1"));
  EXPECT_EQ(cell(1, ui::ExchangeLogModel::kWhat), QStringLiteral("измерения, канал 2"));
}

TEST_F(ComPortWindowTest, RecordingHoldsEveryPollAsShown) {
  ConnectToGoodPort();
  const QString path = PathInTestFolder(QStringLiteral("запись.csv"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  ASSERT_TRUE(Extras().Recording());
  Click(QStringLiteral("ButtonGetMeas"));
  const QStringList shown1 = GridValues(kMeas1);
  Click(QStringLiteral("ButtonGetMeas"));
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStopRecording"));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  const auto rows =
      ParseCsv(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  ASSERT_EQ(rows.size(), 5U) << "the header and both channels of two polls";
  EXPECT_EQ(rows[0], ParseCsv(MeasurementCsvHeader()).front());
  constexpr std::size_t kFirstValueField = 4;
  ASSERT_EQ(rows[1].size(), kFirstValueField + static_cast<std::size_t>(shown1.size()));
  EXPECT_EQ(rows[1][1], "1");
  EXPECT_EQ(rows[1][3], "OK");
  EXPECT_EQ(QString::fromStdString(rows[1][kFirstValueField]), shown1.front());
}

TEST_F(ComPortWindowTest, SavedTableLoadsIntoTheOtherChannelAndIsWrittenFromThere) {
  ConnectToGoodPort();
  Click(QStringLiteral("ButtonRead"));
  const QStringList channel1 = GridValues(kParam1);
  const QString path = PathInTestFolder(QStringLiteral("набор.json"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kParam1, QStringLiteral("ActionSaveParams1"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kParam2, QStringLiteral("ActionLoadParams2"));
  EXPECT_EQ(GridValues(kParam2), channel1);

  Click(QStringLiteral("Button2"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  TypeIntoCell(kParam2, kNameRow, QStringLiteral("нет"));
  Click(QStringLiteral("Button3"));
  EXPECT_EQ(GridValues(kParam2), channel1) << "channel 2 now holds channel 1's set";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// The panel draws its own chart, on Windows as on Linux: after three polls a
// grab of it holds pixels of both channels' colours.
TEST_F(ComPortWindowTest, TrendDrawsBothChannels) {
  ConnectToGoodPort();
  ui::TrendWindow* trend = OpenTrend();
  ASSERT_NE(trend, nullptr);
  // Three polls (each click waits for its result), so each channel has a
  // line and not only a dot.
  for (int poll = 0; poll < 3; ++poll) Click(QStringLiteral("ButtonGetMeas"));
  auto* chart = trend->findChild<ui::TrendChart*>(QStringLiteral("TrendChart"));
  ASSERT_NE(chart, nullptr);
  // The line of each channel, not only its axis labels: the plot's inside.
  const auto plotPixelsOf = [chart](int channel) {
    return PixelsOfColour(*chart, ui::ChannelColour(channel),
                          chart->PlotArea().adjusted(2, 2, -2, -2).toRect());
  };
  EXPECT_TRUE(WaitUntil([&] { return plotPixelsOf(0) > 10 && plotPixelsOf(1) > 10; }))
      << plotPixelsOf(0) << " and " << plotPixelsOf(1) << " pixels in the plot";
}

// The guided zero of channel 1: once the reading has stayed put the command
// goes, the device takes the reading's counts as its zero point, and the step
// is kept in the records file (SQLite, built for Windows from Debian's source).
// The device has zero gas on channel 1's sensor: the guide offers the zero
// only while the reading fits the gas.
TEST_F(ComPortWindowTest, GuidedZeroMovesThePointAndIsRecorded) {
  const QString zeroGas = PortOf(testing::SimulatedDevicePort("zero-gas", 1));
  ASSERT_FALSE(zeroGas.isEmpty()) << "no device with zero gas in ZORIT_SIM_PORTS";
  ConnectTo(zeroGas);
  ASSERT_EQ(LabelText(kConnection), QStringLiteral("Подключено"));
  StartGuide({});
  ASSERT_TRUE(WaitEnabled(QStringLiteral("ButtonGuideCalibrate_zero")))
      << GuideText(QStringLiteral("LabelGuideStatus_zero")).toStdString();
  ClickInGuide(QStringLiteral("ButtonGuideCalibrate_zero"));
  ASSERT_TRUE(WaitUntil(
      [this] {
        return GuideText(QStringLiteral("LabelGuideStatus_zero"))
            .contains(QStringLiteral("Шаг выполнен"));
      },
      std::chrono::seconds(20)))
      << GuideText(QStringLiteral("LabelGuideStatus_zero")).toStdString();

  const std::vector<CalibrationRecord> stored = RecordStore(RecordsPath().toStdString()).List();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].kind, "zero");
  EXPECT_EQ(stored[0].tag, "Т-17");
  EXPECT_TRUE(stored[0].passed) << stored[0].reason;
  EXPECT_EQ(stored[0].pointBefore, 620) << "the simulated device's works zero point";
  ASSERT_TRUE(stored[0].pointAfter);
  EXPECT_NE(stored[0].pointAfter, stored[0].pointBefore);
  Click(QStringLiteral("ButtonRead"));
  constexpr int kAdcCalZeroRow = 13;
  EXPECT_EQ(GridValue(kParam1, kAdcCalZeroRow), QString::number(*stored[0].pointAfter))
      << "the device keeps the point the record names";

  // The records window lists it.
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  auto* table = records->findChild<QTableWidget*>(QStringLiteral("TableWidgetRecords"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 1);
  const auto tagColumn = static_cast<int>(ui::RecordCaptions().indexOf(QStringLiteral("тег")));
  ASSERT_GE(tagColumn, 0);
  EXPECT_EQ(table->item(0, tagColumn)->text(), QStringLiteral("Т-17"));
}

}  // namespace
}  // namespace zorit::test
