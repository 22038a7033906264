// The exchange log against the simulated device: one row per exchange with
// what it was, both frames, the duration, the outcome and why a reply was
// refused, with the bytes thrown away; the log's own buttons and its filter.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <ostream>

#include "app/exchange_log/exchange_log_filter.h"
#include "app/exchange_log/exchange_log_model.h"
#include "app/exchange_log/exchange_log_window.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

using Log = ui::ExchangeLogModel;

// One click reads channel 1 and then channel 2, so a poll adds two rows to a running log, channel
// 1's first.
const QString kPollButton = QStringLiteral("ButtonGetMeas");

class ExchangeLogTest : public ExtrasTest {
 protected:
  // What the log window's table shows in a cell.
  QString Cell(int row, int column) const {
    // The table's own model is asked, so row numbers count the rows left by the filter, not the
    // entries of the log. The window has to exist by then, which is why the tests that read cells
    // begin with OpenLog.
    auto* table = Extras().LogWindow()->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
    return table->model()->index(row, column).data().toString();
  }
  int Rows() const {
    auto* table = Extras().LogWindow()->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
    return table->model()->rowCount();
  }
  void ClickLogButton(const QString& name) {
    // A failed ASSERT_NE returns from this helper alone; the test that called it goes on to its
    // next line.
    auto* button = Extras().LogWindow()->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

TEST_F(ExchangeLogTest, EveryTableOffersTheLogAndTheShortcutOpensIt) {
  for (const char* table : {"ValueListEditorMeas", "ValueListEditorMeas2", "ValueListEditorParam",
                            "ValueListEditorParam2"}) {
    ChooseFromContextMenu(QString::fromUtf8(table), QStringLiteral("ActionExchangeLog"));
    ASSERT_NE(Extras().LogWindow(), nullptr);
    EXPECT_TRUE(Extras().LogWindow()->isVisible());
    // Closed before the next table's turn, so each visible window is the work of that table's
    // menu, and the last one that of OpenLog.
    Extras().LogWindow()->close();
  }
  ui::ExchangeLogWindow* window = OpenLog();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Журнал обмена"));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ExchangeLogTest, RowShowsTimeWhatFramesDurationAndOutcome) {
  OpenLog();
  Click(kPollButton);
  ASSERT_EQ(Rows(), 2);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                  .match(Cell(0, Log::kTime))
                  .hasMatch())
      << Cell(0, Log::kTime).toStdString();
  EXPECT_EQ(Cell(0, Log::kWhat), QStringLiteral("измерения, канал 1"));
  EXPECT_EQ(Cell(1, Log::kWhat), QStringLiteral("измерения, канал 2"));
  // Address 01, function 04, the first register, the register count and the CRC. Hexadecimal 0E is
  // 14 registers, and channel 2's block begins at 0020 instead of 0000.
  EXPECT_EQ(Cell(0, Log::kRequest), QStringLiteral("01 04 00 00 00 0E 71 CE"));
  EXPECT_EQ(Cell(1, Log::kRequest), QStringLiteral("01 04 00 20 00 0E 70 04"));
  // The reply: address, function, 28 data bytes' count, the block, the CRC.
  EXPECT_TRUE(Cell(0, Log::kReply).startsWith(QStringLiteral("01 04 1C ")))
      << Cell(0, Log::kReply).toStdString();
  // One byte each for address, function and count, 28 of data and 2 of CRC make 33. The frame's
  // text has no trailing space, which would add an empty piece to the split.
  EXPECT_EQ(Cell(0, Log::kReply).split(' ').size(), 33);
  // The exchange ends once the whole reply is in, within the reply wait.
  const double milliseconds = Cell(0, Log::kDuration).toDouble();
  EXPECT_GT(milliseconds, 0.0);
  EXPECT_LT(milliseconds, 300.0);
  EXPECT_EQ(Cell(0, Log::kOutcome), QStringLiteral("OK"));
  EXPECT_EQ(Cell(0, Log::kReason), QString());
}

TEST_F(ExchangeLogTest, EachHandlerNamesItsExchange) {
  OpenLog();
  // The order matters: this read fills channel 1's table, so the later ButtonWrite has something
  // to send, while channel 2's table stays empty until Button3 and Button2 is refused.
  Click(QStringLiteral("ButtonRead"));
  Click(QStringLiteral("Button2"));  // empty table: refused before sending, so not logged
  Click(QStringLiteral("ButtonWrite"));
  Click(QStringLiteral("Button3"));
  Click(QStringLiteral("ButtonCalZero2"));
  Click(QStringLiteral("ButtonCalValue"));
  Click(QStringLiteral("ButtonCalValue22"));
  // Each calibration the device took is followed by the read of its channel's
  // block that brings the new point into the table.
  const QStringList expected = {"чтение параметров, канал 1", "запись параметров, канал 1",
                                "чтение параметров, канал 2", "калибровка нуля, канал 2",
                                "чтение параметров, канал 2", "калибровка по значению, канал 1",
                                "чтение параметров, канал 1", "калибровка по значению 2, канал 2",
                                "чтение параметров, канал 2"};
  // Seven clicks give nine rows: one click is refused, the other six log an exchange each, and the
  // three calibrations add a read apiece.
  QStringList logged;
  for (int row = 0; row < Rows(); ++row) {
    logged << Cell(row, Log::kWhat);
  }
  EXPECT_EQ(logged, expected);
  // Row 3 is the zero calibration of channel 2: function 10 hexadecimal writes one register at
  // 0030, with two data bytes before the CRC. Row 0 reads 1A hexadecimal, that is 26 registers,
  // with function 03.
  EXPECT_EQ(Cell(3, Log::kRequest), QStringLiteral("01 10 00 30 00 01 02 01 00 A2 30"));
  EXPECT_EQ(Cell(0, Log::kRequest), QStringLiteral("01 03 00 00 00 1A C4 01"));
}

// One poll with a fault of the simulated device on one channel or both:
// what the log says of each channel's exchange.
struct FaultPlacement {
  const char* name;
  sim::Fault fault;
  int channel;          // 0: both
  const char* reason1;  // empty: the exchange succeeded
  const char* reason2;

  // GoogleTest finds this through the argument's type and prints the case by its name; without it
  // a failure would show the struct's raw bytes.
  friend void PrintTo(const FaultPlacement& c, std::ostream* os) { *os << c.name; }
};

class ExchangeLogReasonTest : public ExchangeLogTest,
                              public ::testing::WithParamInterface<FaultPlacement> {};

TEST_P(ExchangeLogReasonTest, FailedExchangeSaysWhy) {
  const FaultPlacement& c = GetParam();
  OpenLog();
  slave_->SetFault(c.fault, c.channel);
  Click(kPollButton);
  ASSERT_EQ(Rows(), 2);
  // Indexed by row, which works because row 0 is channel 1's exchange and row 1 channel 2's.
  const char* reasons[] = {c.reason1, c.reason2};
  for (int row = 0; row < 2; ++row) {
    const QString reason = QString::fromUtf8(reasons[row]);
    // A late reply's bytes may be counted as thrown away after the reason.
    if (reason.isEmpty()) {
      // A successful exchange is compared exactly, so any leftover remark in its reason fails the
      // test.
      EXPECT_EQ(Cell(row, Log::kReason), reason) << "channel " << row + 1;
    } else {
      EXPECT_TRUE(Cell(row, Log::kReason).startsWith(reason))
          << "channel " << row + 1 << ": " << Cell(row, Log::kReason).toStdString();
    }
    // The outcome has to agree with the reason: a row with a reason reads Error, one without reads
    // OK.
    EXPECT_EQ(Cell(row, Log::kOutcome),
              reason.isEmpty() ? QStringLiteral("OK") : QStringLiteral("Error"))
        << "channel " << row + 1;
  }
}

// A fault on one channel must leave the other's row OK. The cases that fault channel 1 alone also
// show that channel 2's exchange, next on the same line, recovers; in Channel1Late the device's
// overdue answer must not be taken for channel 2's.
INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeLogReasonTest,
    ::testing::Values(FaultPlacement{"Channel1Silent", sim::Fault::Silent, 1, "нет ответа", ""},
                      FaultPlacement{"BothSilent", sim::Fault::Silent, 0, "нет ответа",
                                     "нет ответа"},
                      FaultPlacement{"Channel2BadCrc", sim::Fault::BadCrc, 2, "", "неверная CRC"},
                      FaultPlacement{"BothShort", sim::Fault::ShortReply, 0,
                                     "ответ слишком короткий", "ответ слишком короткий"},
                      FaultPlacement{"Channel1Exception", sim::Fault::ExceptionReply, 1,
                                     "исключение 04: отказ устройства", ""},
                      FaultPlacement{"Channel2Late", sim::Fault::LateReply, 2, "", "нет ответа"},
                      FaultPlacement{"Channel1Late", sim::Fault::LateReply, 1, "нет ответа", ""},
                      FaultPlacement{"Channel1GarbageAhead", sim::Fault::GarbageAhead, 1,
                                     "лишние байты в ответе", ""},
                      FaultPlacement{"Channel2ForeignAddress", sim::Fault::ForeignAddress, 2, "",
                                     "ответ от другого адреса 02"},
                      FaultPlacement{"Channel1OtherFunction", sim::Fault::OtherFunction, 1,
                                     "ответ на другую функцию 03", ""}),
    [](const ::testing::TestParamInfo<FaultPlacement>& info) {
      return std::string(info.param.name);
    });

TEST_F(ExchangeLogTest, LateBytesShowInHexadecimalAndTheReasonColumnFitsThem) {
  OpenLog();
  slave_->SetFault(sim::Fault::LateReply, 1);
  Click(kPollButton);
  ASSERT_EQ(Rows(), 2);
  // The late reply is channel 1's whole block: address, function, count, 28
  // data bytes and the CRC.
  const QString reason = Cell(0, Log::kReason);
  // Anchored at both ends, so the reason holds these three parts and nothing more. Three bytes are
  // spelled out and 30 are matched by pattern, 28 of data and 2 of CRC, which makes the 33 it
  // names.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^нет ответа; устройство отвечает с опозданием; "
                                                "отброшено опоздавших байт: 33 "
                                                "\\(01 04 1C( [0-9A-F]{2}){30}\\)$"))
                  .match(reason)
                  .hasMatch())
      << reason.toStdString();
  auto* table = Extras().LogWindow()->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
  EXPECT_GE(table->columnWidth(Log::kReason), table->fontMetrics().horizontalAdvance(reason))
      << "the reason is not cut";
  // The size hint adds the margins the cell is drawn with to the bare text width, so a column just
  // as wide as the text would still fail here.
  EXPECT_GE(table->columnWidth(Log::kReason),
            table->sizeHintForIndex(table->model()->index(0, Log::kReason)).width());
}

TEST_F(ExchangeLogTest, FilterShowsOnlyFailuresOrOneChannelAndCopyTakesWhatIsShown) {
  OpenLog();
  Click(kPollButton);
  // Three polls make six rows: both channels OK, then channel 2 silent, then channel 1 silent. In
  // order they are 1OK, 2OK, 1OK, 2Error, 1Error, 2OK, and the filters below pick from these.
  slave_->SetFault(sim::Fault::Silent, 2);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::None);
  slave_->SetFault(sim::Fault::Silent, 1);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::None);
  ASSERT_EQ(Rows(), 6);
  auto* failuresOnly =
      Extras().LogWindow()->findChild<QCheckBox*>(QStringLiteral("CheckBoxLogFailuresOnly"));
  auto* channel = Extras().LogWindow()->findChild<QComboBox*>(QStringLiteral("ComboBoxLogChannel"));
  ASSERT_NE(failuresOnly, nullptr);
  ASSERT_NE(channel, nullptr);
  const auto shown = [&] {
    QStringList rows;
    for (int row = 0; row < Rows(); ++row) {
      // The description ends in the channel's digit, so a failed read of channel 2 shortens to
      // "2Error".
      rows << Cell(row, Log::kWhat).right(1) + Cell(row, Log::kOutcome);
    }
    return rows;
  };

  // Clicked near the corner, where the box itself is: the middle of a wide check box can fall
  // beyond its label, where a click does nothing.
  QTest::mouseClick(failuresOnly, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_TRUE(failuresOnly->isChecked());
  EXPECT_EQ(shown(), (QStringList{"2Error", "1Error"}));
  // The channel is chosen while the failures box is still checked, so this row has to pass both
  // conditions.
  channel->setCurrentIndex(channel->findText(QStringLiteral("Канал 2")));
  EXPECT_EQ(shown(), (QStringList{"2Error"}));
  QTest::mouseClick(failuresOnly, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(shown(), (QStringList{"2OK", "2Error", "2OK"}));

  // New exchanges pass the same filter.
  Click(kPollButton);
  EXPECT_EQ(shown(), (QStringList{"2OK", "2Error", "2OK", "2OK"}));
  // No row is selected, so the copy takes the rows shown, not the whole log of eight.
  ClickLogButton(QStringLiteral("ButtonCopyLog"));
  const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(copied.size(), 5) << "the header and the four rows shown";
  for (int line = 1; line < copied.size(); ++line) {
    EXPECT_EQ(copied[line].split('\t')[Log::kWhat], QStringLiteral("измерения, канал 2"));
  }

  channel->setCurrentIndex(channel->findText(QStringLiteral("Оба канала")));
  // Four polls of two exchanges are all back, so the filter had only hidden rows and dropped none.
  EXPECT_EQ(Rows(), 8);
}

// A full log drops its oldest exchange at every new one; the filtered rows
// follow, dropping theirs.
TEST(ExchangeLogFilter, FollowsAFullLogDroppingTheOldest) {
  // Room for four entries, so the seven added below push out the first three.
  Log log(nullptr, 4);
  ui::ExchangeLogFilter filter(log);
  filter.SetChannel(2);
  ExchangeRecord record;
  for (int index = 0; index < 7; ++index) {
    // The duration serves as a serial number, by which an entry can be told apart after its row
    // has moved.
    record.duration = std::chrono::microseconds(index);
    log.Add({ExchangeKind::Measurement, 1 + index % 2}, record);
  }
  // The log holds exchanges 3 to 6; channel 2's are 3 and 5.
  ASSERT_EQ(filter.rowCount(), 2);
  // LogRow turns a filtered row into the log's own: row 0 here is log row 0, holding exchange 3,
  // and row 1 is log row 2, holding exchange 5.
  EXPECT_EQ(log.Entry(filter.LogRow(0)).record.duration.count(), 3);
  EXPECT_EQ(log.Entry(filter.LogRow(1)).record.duration.count(), 5);
  EXPECT_EQ(filter.index(1, Log::kWhat).data().toString(), QStringLiteral("измерения, канал 2"));
  log.Clear();
  EXPECT_EQ(filter.rowCount(), 0);
}

TEST_F(ExchangeLogTest, PauseKeepsExchangesOutUntilResumedAndClearEmptiesTheLog) {
  OpenLog();
  Click(kPollButton);
  ASSERT_EQ(Rows(), 2);
  ClickLogButton(QStringLiteral("ButtonPauseLog"));
  Click(kPollButton);
  EXPECT_EQ(Rows(), 2);
  // The same button pauses and resumes. Four rows after the next poll, not six, show that the
  // paused poll's exchanges were left out for good rather than held back.
  ClickLogButton(QStringLiteral("ButtonPauseLog"));
  Click(kPollButton);
  EXPECT_EQ(Rows(), 4);
  ClickLogButton(QStringLiteral("ButtonClearLog"));
  EXPECT_EQ(Rows(), 0);
  // Clearing does not stop the log: the next poll is recorded again.
  Click(kPollButton);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(ExchangeLogTest, CopyTakesTheSelectedRowsAndSaveWritesEveryRow) {
  OpenLog();
  Click(kPollButton);
  // Channel 2 falls silent for the second poll only, which makes row 3, the one copied below, a
  // failed exchange with a reason to check.
  slave_->SetFault(sim::Fault::Silent, 2);
  Click(kPollButton);
  ASSERT_EQ(Rows(), 4);
  auto* table = Extras().LogWindow()->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
  table->selectRow(3);
  ClickLogButton(QStringLiteral("ButtonCopyLog"));
  const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  // The header and the one selected row; the split drops the empty piece after a final line break.
  ASSERT_EQ(copied.size(), 2);
  EXPECT_EQ(copied[0].split('\t').first(), QStringLiteral("Время"));
  const QStringList cells = copied[1].split('\t');
  // Tabs are split without dropping empty pieces, so a row must have its full set of columns even
  // where a cell is blank.
  ASSERT_EQ(cells.size(), Log::kColumnCount);
  // Only the end is compared, because the copied time may carry more in front than the cell shows.
  EXPECT_TRUE(cells[Log::kTime].endsWith(Cell(3, Log::kTime)));
  EXPECT_EQ(cells[Log::kWhat], QStringLiteral("измерения, канал 2"));
  EXPECT_EQ(cells[Log::kReason], QStringLiteral("нет ответа"));

  const QString path = PathInTestFolder(QStringLiteral("log.txt"));
  // The answer is set up before the click, since the file dialog opens while the click is being
  // handled.
  AnswerNextFileDialog(path);
  ClickLogButton(QStringLiteral("ButtonSaveLog"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  // The header and all four rows, although row 3 is still selected: saving ignores the selection
  // that limits a copy.
  ASSERT_EQ(lines.size(), 5);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(lines[row + 1].split('\t')[Log::kRequest], Cell(row, Log::kRequest));
  }
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

// The log keeps the newest ten thousand exchanges.
TEST(ExchangeLogModel, KeepsTheNewestTenThousandDroppingTheOldest) {
  Log log;
  ExchangeRecord record;
  // Entries 0 to 10,004 are added and the first five fall out, so row 0 holds entry 5. Its number
  // is odd, hence channel 2 in the text checked below.
  constexpr int kAdded = 10'005;
  for (int index = 0; index < kAdded; ++index) {
    record.duration = std::chrono::microseconds(index);
    log.Add({ExchangeKind::Measurement, 1 + index % 2}, record);
  }
  ASSERT_EQ(log.rowCount(), 10'000);
  EXPECT_EQ(log.Entry(0).record.duration.count(), kAdded - 10'000);
  EXPECT_EQ(log.Entry(9'999).record.duration.count(), kAdded - 1);
  EXPECT_EQ(log.index(0, Log::kWhat).data().toString(), QStringLiteral("измерения, канал 2"));
  log.Clear();
  EXPECT_EQ(log.rowCount(), 0);
}

}  // namespace
}  // namespace zorit::test
