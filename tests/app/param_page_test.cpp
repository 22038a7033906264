// The parameter pages against the simulated device: reads into each
// channel's grid, writes of the typed texts, and the texts that stop a write
// before anything is sent.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/block_fields.h"
#include "device/param_block.h"
#include "device/register_map.h"
#include "tests/app/pages_fixture.h"
#include "tests/app/param_sample.h"

namespace zorit::test {
namespace {

const QString kGrid1 = QStringLiteral("ValueListEditorParam");
const QString kGrid2 = QStringLiteral("ValueListEditorParam2");
const QString kStatus = QStringLiteral("LabelModbusStat");

// A write request: address, function, start (2), quantity (2), byte count,
// the 52 image bytes, the CRC.
constexpr std::size_t kWriteHeaderBytes = 7;
constexpr std::size_t kWriteRequestBytes = kWriteHeaderBytes + kParamImageBytes + 2;
// Image bytes of the three calibration command registers 16 to 18.
constexpr std::size_t kCommandBytesBegin = 32;
constexpr std::size_t kCommandBytesEnd = 38;

struct ChannelPage {
  const char* name;
  int channel;
  QString grid;
  QString otherGrid;
  QString readButton;
  QString writeButton;
  Frame readRequest;

  friend void PrintTo(const ChannelPage& page, std::ostream* os) { *os << page.name; }
};

const ChannelPage kChannel1{"Channel1",
                            0,
                            kGrid1,
                            kGrid2,
                            "ButtonRead",
                            "ButtonWrite",
                            HexBytes("01 03 00 00 00 1A C4 01")};
const ChannelPage kChannel2{
    "Channel2", 1, kGrid2, kGrid1, "Button3", "Button2", HexBytes("01 03 00 20 00 1A C5 CB")};

class ParamPageTest : public PagesTest {
 protected:
  void SetDeviceBlock(int channel, const ParamBlock& block) {
    const auto lock = slave_->ModelLock();
    slave_->Model().SetParameters(channel, block);
  }
  ParamBlock DeviceBlock(int channel) {
    const auto lock = slave_->ModelLock();
    return slave_->Model().Parameters(channel);
  }
  static QStringList Empty() { return QStringList(kSampleTexts.size(), QString()); }
  // The channel's raw registers, command registers included; channel 0 or 1.
  ParamImage DeviceImage(int channel) {
    const auto lock = slave_->ModelLock();
    return slave_->Model().ParamImageOf(channel);
  }
  void SetDeviceImage(int channel, const ParamImage& image) {
    std::vector<std::uint16_t> registers;
    for (std::size_t r = 0; r < kParamBlockRegisters; ++r) {
      registers.push_back(static_cast<std::uint16_t>(image[2 * r] << 8 | image[2 * r + 1]));
    }
    const auto lock = slave_->ModelLock();
    ASSERT_FALSE(slave_->Model().WriteHoldingRegisters(ChannelBase[channel], registers));
  }
  // The image bytes of the one write request sent.
  ParamImage SentImage() {
    const auto writes = RequestsOf(kWriteMultipleFunction);
    EXPECT_EQ(writes.size(), 1U);
    ParamImage image{};
    if (writes.size() == 1 && writes[0].size() == kWriteRequestBytes) {
      std::copy_n(writes[0].begin() + kWriteHeaderBytes, image.size(), image.begin());
    }
    return image;
  }
};

class ParamChannelTest : public ParamPageTest, public ::testing::WithParamInterface<ChannelPage> {};

TEST_P(ParamChannelTest, ReadShowsTheDevicesValuesInItsOwnGridOnly) {
  const ChannelPage& page = GetParam();
  SetDeviceBlock(page.channel, SampleBlock());

  Click(page.readButton);

  EXPECT_EQ(Requests(), std::vector<Frame>{page.readRequest});
  EXPECT_EQ(GridValues(page.grid), kSampleTexts);
  EXPECT_EQ(GridValues(page.otherGrid), Empty());
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
}

TEST_P(ParamChannelTest, FailedReadKeepsTheEditsAndAGoodOneReplacesThem) {
  const ChannelPage& page = GetParam();
  SetDeviceBlock(page.channel, SampleBlock());
  Click(page.readButton);
  TypeIntoCell(page.grid, 2, QStringLiteral("77"));
  TypeIntoCell(page.grid, 11, QStringLiteral("Газ"));
  QStringList edited = kSampleTexts;
  edited[1] = QStringLiteral("77");
  edited[10] = QStringLiteral("Газ");
  ASSERT_EQ(GridValues(page.grid), edited);

  slave_->SetFault(sim::Fault::BadCrc);
  Click(page.readButton);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Error"));
  EXPECT_TRUE(LabelShowsWholeText(kStatus));
  EXPECT_EQ(GridValues(page.grid), edited);

  slave_->SetFault(sim::Fault::None);
  Click(page.readButton);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_EQ(GridValues(page.grid), kSampleTexts);
}

// Texts the device stores otherwise than they read: 5 in a float row is sent
// as 5.0, -1 in row 13 as FF FF, a six-letter name as its first four; a
// read afterwards shows what the device stored.
TEST_P(ParamChannelTest, WriteSendsTheTypedTextsAndReadsBackWhatTheDeviceStored) {
  const ChannelPage& page = GetParam();
  SetDeviceBlock(page.channel, SampleBlock());
  Click(page.readButton);
  TypeIntoCell(page.grid, 3, QStringLiteral("5"));
  TypeIntoCell(page.grid, 13, QStringLiteral("-1"));
  // Left in the cell's editor, not confirmed with Return, when the button is pressed.
  TypeIntoCell(page.grid, 11, QStringLiteral("Абвгде"), /*leaveOpen=*/true);
  QStringList typed = kSampleTexts;
  typed[2] = QStringLiteral("5");
  typed[12] = QStringLiteral("-1");
  typed[10] = QStringLiteral("Абвгде");

  Click(page.writeButton);

  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_EQ(GridValues(page.grid), typed) << "the grid keeps the texts as typed";
  const auto writes = RequestsOf(kWriteMultipleFunction);
  ASSERT_EQ(writes.size(), 1U);
  ASSERT_EQ(writes[0].size(), kWriteRequestBytes);
  const auto image = writes[0].begin() + kWriteHeaderBytes;
  // 5.0 is 40 A0 00 00, low-order word first; the name's first letter sits
  // in the low byte of register 19.
  EXPECT_EQ(Frame(image + 4, image + 8), HexBytes("00 00 40 A0"));
  EXPECT_EQ(Frame(image + 38, image + 42), HexBytes("E1 C0 E3 E2"));
  EXPECT_EQ(Frame(image + 46, image + 48), HexBytes("FF FF"));

  const ParamBlock stored = DeviceBlock(page.channel);
  EXPECT_EQ(stored.UpperThreshold2, 5.0F);
  EXPECT_EQ(stored.AdcCalZero, 65535);
  EXPECT_EQ(stored.Name, "Абвг");

  Click(page.readButton);
  EXPECT_EQ(GridValues(page.grid)[2], QStringLiteral("05,0"));
  EXPECT_EQ(GridValues(page.grid)[12], QStringLiteral("65535"));
  EXPECT_EQ(GridValues(page.grid)[10], QStringLiteral("Абвг"));
}

TEST_P(ParamChannelTest, WriteWithNoReplyShowsErrorAndKeepsTheTexts) {
  const ChannelPage& page = GetParam();
  SetDeviceBlock(page.channel, SampleBlock());
  Click(page.readButton);
  TypeIntoCell(page.grid, 8, QStringLiteral("500"));
  const QStringList typed = GridValues(page.grid);

  slave_->SetFault(sim::Fault::Silent);
  Click(page.writeButton);

  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Error"));
  EXPECT_TRUE(LabelShowsWholeText(kStatus));
  EXPECT_EQ(GridValues(page.grid), typed);
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

// Registers whose texts do not tell them exactly, and the rows the
// technician types over before "Записать".
struct WriteCase {
  const char* name;
  ChannelPage page;
  std::vector<std::pair<int, QString>> typed;  // row, text, in the order typed
  std::vector<std::pair<int, QString>> sent;   // row, the text its registers now read as

  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// The sample with floats of more digits than their masks show ("02,5" for
// 2.5123), a minus zero shown as "00,0", and bytes after the name's end.
ParamImage FinerSample() {
  ParamImage image = EncodeParamBlock(SampleBlock());
  const auto put = [&image](std::string_view field, float value) {
    PutSingleField(image, ParamRows()[RowOfField(ParamRows(), field)].reg, value);
  };
  put("UpperThreshold1", 21.749F);
  put("LowerThreshold2", -0.0F);
  put("CalConc", 2.5123F);
  put("Rounding", 0.0049F);
  const unsigned name = ParamRows()[RowOfField(ParamRows(), "Name")].reg;
  image[2 * name] = 0x00;  // the second letter: the name is one letter long
  image[2 * name + 2] = 'Z';
  return image;
}

class ParamWriteTest : public ParamPageTest, public ::testing::WithParamInterface<WriteCase> {};

// Each byte of the write is the one read unless its row was typed over;
// a typed row is sent as its text converts.
TEST_P(ParamWriteTest, SendsTheRowsNotTypedOverAsTheyWereRead) {
  const WriteCase& c = GetParam();
  SetDeviceImage(c.page.channel, FinerSample());
  const ParamImage read = DeviceImage(c.page.channel);
  Click(c.page.readButton);
  ASSERT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  for (const auto& [row, text] : c.typed) TypeIntoCell(c.page.grid, row, text);

  Click(c.page.writeButton);

  ASSERT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  const ParamImage sent = SentImage();
  std::vector<bool> typedByte(kParamImageBytes, false);
  std::fill(typedByte.begin() + kCommandBytesBegin, typedByte.begin() + kCommandBytesEnd, true);
  for (const auto& [row, text] : c.sent) {
    const FieldSpec& field = ParamRows()[static_cast<std::size_t>(row) - 1];
    const unsigned registers = field.kind == FieldKind::Int16 ? 1 : 2;
    std::fill_n(typedByte.begin() + 2 * field.reg, 2 * registers, true);
    EXPECT_EQ(QString::fromStdString(FieldText(sent, field, ',')), text) << "row " << row;
  }
  for (std::size_t byte = 0; byte < kParamImageBytes; ++byte) {
    if (!typedByte[byte]) {
      EXPECT_EQ(sent[byte], read[byte]) << "image byte " << byte;
    }
  }
  EXPECT_EQ(Frame(sent.begin() + kCommandBytesBegin, sent.begin() + kCommandBytesEnd),
            Frame(kCommandBytesEnd - kCommandBytesBegin, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ParamWriteTest,
    ::testing::Values(WriteCase{"NothingTypedOnChannel1", kChannel1, {}, {}},
                      WriteCase{"AnIntegerRowOnChannel1",
                                kChannel1,
                                {{8, QStringLiteral("500")}},
                                {{8, QStringLiteral("500")}}},
                      // The typed float is sent as 3.0, its neighbours with all their digits.
                      WriteCase{"AFloatRowOnChannel2",
                                kChannel2,
                                {{9, QStringLiteral("3")}},
                                {{9, QStringLiteral("03,0")}}},
                      // What counts is the text against the one the read showed, not
                      // whether a key was pressed in the cell.
                      WriteCase{"ARowTypedBackToItsTextAndAnotherChanged",
                                kChannel2,
                                {{4, QStringLiteral("30")},
                                 {4, QStringLiteral("21,7")},
                                 {11, QStringLiteral("Аб")}},
                                {{11, QStringLiteral("Аб")}}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Channels, ParamChannelTest, ::testing::Values(kChannel1, kChannel2),
                         [](const ::testing::TestParamInfo<ChannelPage>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ParamPageTest, WriteBeforeAnyReadStopsAtRow1AndSendsNothing) {
  const QString emptyText = QStringLiteral("'' is not a valid integer value");
  Click(kChannel1.writeButton);
  EXPECT_EQ(errors_.Messages(), QStringList{emptyText});
  Click(kChannel2.writeButton);
  EXPECT_EQ(errors_.Messages(), (QStringList{emptyText, emptyText}));

  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("..."));
}

struct RefusedText {
  const char* name;
  int row;
  const char* text;
  const char* message;

  friend void PrintTo(const RefusedText& c, std::ostream* os) { *os << c.name; }
};

class RefusedTextTest : public ParamPageTest, public ::testing::WithParamInterface<RefusedText> {};

// A read, then the text typed into its row: the write stops with the
// conversion's message, sends nothing, and leaves the label and every text
// as they were.
TEST_P(RefusedTextTest, StopsTheWriteBeforeAnythingIsSent) {
  const RefusedText& refused = GetParam();
  SetDeviceBlock(0, SampleBlock());
  Click(kChannel1.readButton);
  ASSERT_EQ(GridValues(kGrid1), kSampleTexts);
  const QString text = QString::fromUtf8(refused.text);
  TypeIntoCell(kGrid1, refused.row, text);

  Click(kChannel1.writeButton);

  EXPECT_EQ(errors_.Messages(), QStringList{QString::fromUtf8(refused.message)});
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty());
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  QStringList expected = kSampleTexts;
  expected[refused.row - 1] = text;
  EXPECT_EQ(GridValues(kGrid1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTextTest,
    ::testing::Values(
        RefusedText{"LetterInInteger", 2, "12a", "'12a' is not a valid integer value"},
        RefusedText{"IntegerOutOfRange", 13, "70000", "'70000' is out of range -32768..65535"},
        RefusedText{"LettersInFloat", 3, "abc", "'abc' is not a valid floating point value"},
        RefusedText{"OtherDecimalSeparator", 4, "5.5", "'5.5' is not a valid floating point value"},
        RefusedText{"ThousandsSeparator", 12, "1 000",
                    "'1 000' is not a valid floating point value"},
        RefusedText{"BeyondSingle", 9, "1E39", "Floating point overflow"}),
    [](const ::testing::TestParamInfo<RefusedText>& info) { return std::string(info.param.name); });

// A float register pair holding a NaN or an infinity shows "NAN" or "INF".
// Those texts do not convert: typed into a row they stop the write with
// nothing sent; left as the read showed them, the registers go back as read.
TEST_F(ParamPageTest, AFloatRowHoldingNanOrInfShowsItAndOnlyATypedOneIsRefused) {
  SetDeviceBlock(0, SampleBlock());
  {
    // Low-order word first: registers 4-5 hold 7FC00000 (a quiet NaN),
    // registers 14-15 hold 7F800000 (plus infinity).
    const auto lock = slave_->ModelLock();
    const std::uint16_t nan[] = {0x0000, 0x7FC0};
    const std::uint16_t inf[] = {0x0000, 0x7F80};
    ASSERT_FALSE(slave_->Model().WriteHoldingRegisters(4, nan));
    ASSERT_FALSE(slave_->Model().WriteHoldingRegisters(14, inf));
  }
  Click(kChannel1.readButton);
  EXPECT_EQ(GridValue(kGrid1, 4), QStringLiteral("NAN"));
  EXPECT_EQ(GridValue(kGrid1, 10), QStringLiteral("INF"));

  TypeIntoCell(kGrid1, 3, QStringLiteral("NAN"));
  Click(kChannel1.writeButton);
  EXPECT_EQ(errors_.Messages(),
            QStringList{QStringLiteral("'NAN' is not a valid floating point value")});
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty());

  errors_.Clear();
  TypeIntoCell(kGrid1, 3, QStringLiteral("50,0"));
  Click(kChannel1.writeButton);
  EXPECT_TRUE(errors_.Messages().isEmpty());
  const ParamImage sent = SentImage();
  EXPECT_EQ(Frame(sent.begin() + 8, sent.begin() + 12), HexBytes("00 00 7F C0"));
  EXPECT_EQ(Frame(sent.begin() + 28, sent.begin() + 32), HexBytes("00 00 7F 80"));
}

// Both channels read the same block and write it back unchanged: each write
// carries exactly the registers the device served to its read, with the
// command registers zero, and the two requests differ only in the start register and
// the CRC.
TEST_F(ParamPageTest, UnchangedWritesSendBackWhatWasReadOnEitherChannel) {
  SetDeviceBlock(0, SampleBlock());
  SetDeviceBlock(1, SampleBlock());
  Click(kChannel1.readButton);
  Click(kChannel2.readButton);
  const auto served = [this] {
    std::vector<Frame> images;
    for (int channel = 0; channel < 2; ++channel) {
      const auto lock = slave_->ModelLock();
      const ParamImage image = slave_->Model().ParamImageOf(channel);
      images.emplace_back(image.begin(), image.end());
    }
    return images;
  }();
  Click(kChannel1.writeButton);
  Click(kChannel2.writeButton);

  const auto writes = RequestsOf(kWriteMultipleFunction);
  ASSERT_EQ(writes.size(), 2U);
  for (std::size_t channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel + 1);
    ASSERT_EQ(writes[channel].size(), kWriteRequestBytes);
    Frame expected = served[channel];
    std::fill(expected.begin() + kCommandBytesBegin, expected.begin() + kCommandBytesEnd, 0);
    EXPECT_EQ(Frame(writes[channel].begin() + kWriteHeaderBytes, writes[channel].end() - 2),
              expected);
  }
  EXPECT_EQ(Frame(writes[0].begin(), writes[0].begin() + kWriteHeaderBytes),
            HexBytes("01 10 00 00 00 1A 34"));
  EXPECT_EQ(Frame(writes[1].begin(), writes[1].begin() + kWriteHeaderBytes),
            HexBytes("01 10 00 20 00 1A 34"));
  EXPECT_TRUE(std::equal(writes[0].begin() + kWriteHeaderBytes, writes[0].end() - 2,
                         writes[1].begin() + kWriteHeaderBytes));
  EXPECT_NE(Frame(writes[0].end() - 2, writes[0].end()),
            Frame(writes[1].end() - 2, writes[1].end()));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_EQ(DeviceBlock(1).Name, "Ёжя№");
}

}  // namespace
}  // namespace zorit::test
