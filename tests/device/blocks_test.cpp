// The measurement and parameter blocks: their tables, decoding a reply,
// encoding a block write, and the texts of a channel's table rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "device/block_fields.h"
#include "device/conversion_errors.h"
#include "device/meas_block.h"
#include "device/param_block.h"
#include "device/register_map.h"

namespace zorit {
namespace {

// Checks the conversions between register images, decoded blocks and row texts against two fixed
// images, one per block, with the expected values and texts spelled out. The table tests pin which
// registers the rows cover and in what order, and the later tests index texts by those row
// positions. Register r starts at image byte 2r, high byte first, and a float keeps its low word
// in the lower register, so 00 00 3F 80 is 1.0. Small helpers build variants of the fixed data, so
// that a case states just what differs from it.
unsigned RegistersOf(FieldKind kind) {
  return kind == FieldKind::Int16 ? 1 : 2;
}

// Which block registers the rows cover, each at most once.
std::set<unsigned> CoveredRegisters(std::span<const FieldSpec> rows) {
  // The set refuses a register that is already in it, so insert().second turns false exactly when
  // two rows claim the same one. The failure is recorded without leaving the function, and the
  // caller still gets the full set to compare.
  std::set<unsigned> covered;
  for (const FieldSpec& row : rows) {
    for (unsigned r = row.reg; r < row.reg + RegistersOf(row.kind); ++r) {
      EXPECT_TRUE(covered.insert(r).second) << row.name << " overlaps register " << r;
    }
  }
  return covered;
}

// Both ends are included, hence the "registers - 1" that callers pass as last.
std::set<unsigned> RegisterRange(unsigned first, unsigned last) {
  std::set<unsigned> range;
  for (unsigned r = first; r <= last; ++r) range.insert(r);
  return range;
}

// The block has registers 0 to 25. Without 16 to 18 there remain 23, which the 15 rows fill: seven
// integers of one register, seven floats and the name of two each. The sort check also ties row
// order to register order, which does not hold for the measurement rows.
TEST(BlockTables, ParameterRowsCoverTheBlockButTheCommandRegisters) {
  std::set<unsigned> expected = RegisterRange(0, kParamBlockRegisters - 1);
  for (const unsigned command :
       {kCalZeroCommandRegister, kCalValueCommandRegister, kCalValue2CommandRegister}) {
    expected.erase(command);
  }
  EXPECT_EQ(ParamRows().size(), 15u);
  EXPECT_EQ(CoveredRegisters(ParamRows()), expected);
  EXPECT_TRUE(std::is_sorted(ParamRows().begin(), ParamRows().end(),
                             [](const FieldSpec& a, const FieldSpec& b) { return a.reg < b.reg; }));
}

TEST(BlockTables, MeasurementRowsCoverEveryRegisterWithTwoAndThreeCrossed) {
  const auto rows = MeasRows();
  // An assertion that ends the test, because rows[1] and rows[2] are indexed below.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(CoveredRegisters(rows), RegisterRange(0, kMeasBlockRegisters - 1));
  // The second row reads register 3 and the third reads register 2. Code that took the row number
  // for the register number would swap millivolts and counts without any decoding error.
  EXPECT_EQ(rows[1].name, "AdcMillivolts");
  EXPECT_EQ(rows[1].reg, 3u);
  EXPECT_EQ(rows[1].caption, "Напр. АЦП (мВ)");
  EXPECT_EQ(rows[2].name, "AdcCounts");
  EXPECT_EQ(rows[2].reg, 2u);
  EXPECT_EQ(rows[2].caption, "Отсчеты АЦП");
}

TEST(BlockTables, OnlyFloatRowsHaveAMask) {
  for (const auto rows : {ParamRows(), MeasRows()}) {
    for (const FieldSpec& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(row.mask.empty(), row.kind != FieldKind::Float32);
      EXPECT_FALSE(row.caption.empty());
    }
  }
  // Masks are written with a point whatever separator is shown; the texts get theirs from the
  // argument, as in "01,23". Concentration and Rounding are pinned here because they show two
  // decimals.
  EXPECT_EQ(MeasRows()[0].mask, "00.00");
  EXPECT_EQ(ParamRows()[11].mask, "00.00");
}

// ---- measurement block ----

// A channel-1 reply as the device sends it, CRC included.
constexpr std::array<std::uint8_t, 33> kWorkedReply = {
    0x01, 0x04, 0x1C, 0x04, 0x19, 0x3F, 0x9E, 0x03, 0x2C, 0x01, 0x96,
    0x99, 0x9A, 0x41, 0xAD, 0x0E, 0x74, 0x00, 0x00, 0x41, 0x48, 0x01,
    0xE0, 0x00, 0x5A, 0x00, 0x55, 0xCC, 0xCD, 0x3D, 0x4C, 0xF4, 0x59,
};

// Skips the address, the function code and the byte count 0x1C (28 bytes, 14 registers), and
// leaves out the two CRC bytes at the end.
ConstRegisterImage WorkedMeasImage() {
  return std::span<const std::uint8_t>(kWorkedReply).subspan(3, kMeasImageBytes);
}

TEST(MeasBlock, WorkedReplyDecodesToItsValues) {
  const MeasBlock block = DecodeMeasBlock(WorkedMeasImage());
  // Exact comparison of floats is right here: the reply carries the nearest single to each
  // literal. The words 0419 and 3F9E join as 0x3F9E0419, which is 1.2345f.
  EXPECT_EQ(block.Concentration, 1.2345f);
  EXPECT_EQ(block.AdcCounts, 812);
  EXPECT_EQ(block.AdcMillivolts, 406);
  EXPECT_EQ(block.Temperature, 21.7f);
  EXPECT_EQ(block.BatteryMillivolts, 3700);
  EXPECT_EQ(block.SupplyCurrent, 12.5f);
  EXPECT_EQ(block.BatteryDischargeTime, 480);
  EXPECT_EQ(block.BatteryChargeTime, 90);
  EXPECT_EQ(block.BatteryCapacity, 85);
  EXPECT_EQ(block.OffStateCurrent, 0.05f);
}

TEST(MeasBlock, WorkedReplyShowsTheTenRowTexts) {
  // Texts stand in row order, so 406 (register 3) comes before 812 (register 2). The last one is
  // 0.05 under a mask with one decimal: the single lies slightly above 0.05 and rounds up to
  // "00,1".
  const std::array<std::string, 10> comma = {"01,23", "406", "812", "21,7", "3700",
                                             "12,5",  "480", "90",  "85",   "00,1"};
  EXPECT_EQ(MeasTexts(WorkedMeasImage(), ','), comma);
  const auto point = MeasTexts(WorkedMeasImage(), '.');
  EXPECT_EQ(point[0], "01.23");
  EXPECT_EQ(point[3], "21.7");
}

TEST(MeasBlock, EncodingGivesBackTheWorkedImage) {
  const MeasImage image = EncodeMeasBlock(DecodeMeasBlock(WorkedMeasImage()));
  EXPECT_TRUE(std::ranges::equal(image, WorkedMeasImage()));
}

// firstByte counts bytes, not registers: 4 is register 2 and 8 is register 4. Bytes not given stay
// zero. The copy has no bounds check, so the given bytes must fit in the image.
MeasImage MeasImageWith(unsigned firstByte, std::initializer_list<std::uint8_t> bytes) {
  MeasImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin() + firstByte);
  return image;
}

TEST(MeasBlock, EveryBitPatternDecodes) {
  EXPECT_EQ(DecodeMeasBlock(MeasImageWith(0, {0x00, 0x00, 0x3F, 0x80})).Concentration, 1.0f);
  // The same bytes in the other word order are a tiny denormal, not 1.0.
  EXPECT_EQ(DecodeMeasBlock(MeasImageWith(0, {0x3F, 0x80, 0x00, 0x00})).Concentration,
            std::ldexp(16256.0f, -149));
  EXPECT_EQ(DecodeMeasBlock(MeasImageWith(4, {0xFF, 0xFF})).AdcCounts, 65535);
  EXPECT_TRUE(std::isnan(DecodeMeasBlock(MeasImageWith(8, {0xFF, 0xFF, 0xFF, 0xFF})).Temperature));

  // In register order: 0x7F800000 is infinity, then 0x8000, then 0xFFFF, then an all-ones float,
  // which is NaN. Infinity and NaN come out as words instead of going through the mask.
  const auto texts = MeasTexts(
      MeasImageWith(0, {0x00, 0x00, 0x7F, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      ',');
  EXPECT_EQ(texts[0], "INF");
  EXPECT_EQ(texts[2], "32768");  // register 2, shown in row 3
  EXPECT_EQ(texts[1], "65535");  // register 3, shown in row 2
  EXPECT_EQ(texts[3], "NAN");
}

// A simulated device must be able to send anything a real one might.
TEST(MeasBlock, OddPatternsEncodeBackByteForByte) {
  MeasImage allOnes{};
  allOnes.fill(0xFF);
  // Two floats here are signalling NaNs, 0x7F800001 and 0xFFA00000. Handling them as numbers on
  // the way could set their quiet bit and change a byte.
  const MeasImage signalling =
      MeasImageWith(0, {0x00, 0x01, 0x7F, 0x80, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0xFF, 0xA0});
  for (const MeasImage& image : {allOnes, signalling}) {
    // Images are compared rather than blocks, since a NaN never equals itself.
    EXPECT_EQ(EncodeMeasBlock(DecodeMeasBlock(image)), image);
  }
}

// ---- parameter block ----

// Registers 16 to 18 hold what a calibration command left there.
constexpr ParamImage kParamImage = {
    0x00, 0x02,                          // 0 ChannelType 2
    0x00, 0x0A,                          // 1 MeasPeriod 10
    0x00, 0x00, 0x42, 0x48,              // 2-3 UpperThreshold2 50.0
    0x00, 0x00, 0x41, 0xA0,              // 4-5 UpperThreshold1 20.0
    0xCC, 0xCD, 0x3D, 0xCC,              // 6-7 LowerThreshold1 0.1
    0x00, 0x00, 0xBF, 0xC0,              // 8-9 LowerThreshold2 -1.5
    0x00, 0x01,                          // 10 ThermoCompType 1
    0x03, 0xE8,                          // 11 HeatingTime 1000
    0x00, 0x00, 0x41, 0x48,              // 12-13 CalConc 12.5
    0x99, 0x9A, 0x41, 0xAD,              // 14-15 CalConc2 21.7
    0x01, 0x00, 0xFF, 0xFF, 0x12, 0x34,  // 16-18 command registers
    0x48, 0x43, 0x00, 0x34,              // 19-20 Name "CH4"
    0x00, 0x00, 0x3F, 0x00,              // 21-22 Rounding 0.5
    0x80, 0x00,                          // 23 AdcCalZero 32768
    0x9C, 0x40,                          // 24 AdcCalValue 40000
    0xFF, 0xFF,                          // 25 AdcCalValue2 65535
};

// The values of kParamImage field by field. What its registers 16 to 18 hold has no counterpart
// here.
ParamBlock ParamValues() {
  ParamBlock block;
  block.ChannelType = 2;
  block.MeasPeriod = 10;
  block.UpperThreshold2 = 50.0f;
  block.UpperThreshold1 = 20.0f;
  block.LowerThreshold1 = 0.1f;
  block.LowerThreshold2 = -1.5f;
  block.ThermoCompType = 1;
  block.HeatingTime = 1000;
  block.CalConc = 12.5f;
  block.CalConc2 = 21.7f;
  block.Name = "CH4";
  block.Rounding = 0.5f;
  block.AdcCalZero = 32768;
  block.AdcCalValue = 40000;
  block.AdcCalValue2 = 65535;
  return block;
}

// The texts of kParamImage in row order with a comma. Zero padding comes after the sign, as in
// "-01,5", and Rounding in the twelfth row has two decimals where the other floats have one.
const std::array<std::string, 15> kParamTexts = {
    "2",    "10",   "50,0", "20,0",  "00,1",  "-01,5", "1",     "1000",
    "12,5", "21,7", "CH4",  "00,50", "32768", "40000", "65535",
};

// Clears bytes 32 to 37. The end is exclusive, so it is the first byte of the register after the
// last command register. The image is taken by value, so the caller's stays as it was.
ParamImage WithoutCommands(ParamImage image) {
  std::fill(image.begin() + 2 * kCalZeroCommandRegister,
            image.begin() + 2 * (kCalValue2CommandRegister + 1), 0);
  return image;
}

// Compares one field at a time so that a failure names the field. It suits blocks without NaN, as
// a NaN field would fail even against itself.
void ExpectSameBlock(const ParamBlock& actual, const ParamBlock& expected) {
  EXPECT_EQ(actual.ChannelType, expected.ChannelType);
  EXPECT_EQ(actual.MeasPeriod, expected.MeasPeriod);
  EXPECT_EQ(actual.UpperThreshold2, expected.UpperThreshold2);
  EXPECT_EQ(actual.UpperThreshold1, expected.UpperThreshold1);
  EXPECT_EQ(actual.LowerThreshold1, expected.LowerThreshold1);
  EXPECT_EQ(actual.LowerThreshold2, expected.LowerThreshold2);
  EXPECT_EQ(actual.ThermoCompType, expected.ThermoCompType);
  EXPECT_EQ(actual.HeatingTime, expected.HeatingTime);
  EXPECT_EQ(actual.CalConc, expected.CalConc);
  EXPECT_EQ(actual.CalConc2, expected.CalConc2);
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.Rounding, expected.Rounding);
  EXPECT_EQ(actual.AdcCalZero, expected.AdcCalZero);
  EXPECT_EQ(actual.AdcCalValue, expected.AdcCalValue);
  EXPECT_EQ(actual.AdcCalValue2, expected.AdcCalValue2);
}

TEST(ParamBlock, DecodesEveryFieldAtItsRegister) {
  ExpectSameBlock(DecodeParamBlock(kParamImage), ParamValues());
}

TEST(ParamBlock, EncodingZeroesTheCommandRegisters) {
  EXPECT_EQ(EncodeParamBlock(ParamValues()), WithoutCommands(kParamImage));
}

TEST(ParamBlock, RowTextsIgnoreTheCommandRegisters) {
  EXPECT_EQ(ParamTexts(kParamImage, ','), kParamTexts);
  EXPECT_EQ(ParamTexts(WithoutCommands(kParamImage), ','), kParamTexts);
  EXPECT_EQ(ParamTexts(kParamImage, '.')[5], "-01.5");
}

TEST(ParamBlock, RowTextsConvertIntoTheImageOfABlockWrite) {
  // The texts carry nothing for registers 16 to 18, so the result has zeros there. Otherwise the
  // round trip is exact because these values survive their masks: "00,1" converts back to the same
  // single as 0.1f.
  EXPECT_EQ(ParamImageFromTexts(kParamTexts, ','), WithoutCommands(kParamImage));
  EXPECT_EQ(ParamImageFromTexts(ParamTexts(kParamImage, '.'), '.'), WithoutCommands(kParamImage));
}

TEST(ParamBlock, ShowsAnAllOnesNameAsFourLettersYa) {
  ParamImage image = kParamImage;
  // Bytes 38 to 41 are registers 19 and 20, the name. Each register holds its first character in
  // the low byte, so "CH4" is stored as 48 43 00 34 and byte 39 is the first character. A zero
  // there ends the name at once, whatever follows.
  std::fill(image.begin() + 38, image.begin() + 42, 0xFF);
  EXPECT_EQ(ParamTexts(image, ',')[10], "яяяя");
  image[39] = 0x00;  // the first character
  EXPECT_EQ(ParamTexts(image, ',')[10], "");
}

TEST(ParamBlock, EncodingKeepsNaNButRefusesInfinity) {
  ParamBlock block = ParamValues();
  // A signalling NaN with a payload. The check below compares bits, because comparing floats would
  // fail for any NaN and would not notice a changed payload.
  block.CalConc = std::bit_cast<float>(std::uint32_t{0x7FA00001});
  const ParamImage image = EncodeParamBlock(block);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodeParamBlock(image).CalConc), 0x7FA00001u);
  block.Rounding = -std::numeric_limits<float>::infinity();
  EXPECT_THROW(EncodeParamBlock(block), FloatOverflowError);
}

// The row counts from 1, as the conversion reports it, and is 0 when no text is refused.
struct RefusedTextsCase {
  const char* what;
  std::array<std::string, 15> texts;
  std::string message;
  std::size_t row;
};

// Starts from texts that all convert and replaces the given rows, counted from 1, so a refusal can
// come just from an edit.
std::array<std::string, 15> TextsWith(std::initializer_list<std::pair<int, std::string>> edits) {
  std::array<std::string, 15> texts = kParamTexts;
  for (const auto& [row, text] : edits) texts[static_cast<std::size_t>(row - 1)] = text;
  return texts;
}

// The message and the row the conversion stopped at.
std::pair<std::string, std::size_t> RefusalOf(const std::array<std::string, 15>& texts) {
  // A number that no row has. The case without a refusal expects 0, which shows that the
  // conversion itself set the row.
  std::size_t row = 99;
  try {
    ParamImageFromTexts(texts, ',', &row);
  } catch (const ConversionError& error) {
    return {error.what(), row};
  }
  return {"no error", row};
}

// Rows convert in order and the first refusal ends the write.
TEST(ParamBlock, FirstRowThatDoesNotConvertStopsTheWrite) {
  const RefusedTextsCase cases[] = {
      {"period too large", TextsWith({{2, "65536"}}), "'65536' is out of range -32768..65535", 2},
      {"point on a comma system", TextsWith({{3, "50.0"}}),
       "'50.0' is not a valid floating point value", 3},
      {"threshold beyond single", TextsWith({{4, "1E39"}}), "Floating point overflow", 4},
      {"first of two bad rows", TextsWith({{12, "x"}, {1, "abc"}}),
       "'abc' is not a valid integer value", 1},
      {"last row", TextsWith({{15, ""}}), "'' is not a valid integer value", 15},
      {"none", kParamTexts, "no error", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RefusalOf(c.texts), std::make_pair(c.message, c.row));
  }
}

// Unlike RefusedTextsCase, rows count from 0 here, so row 11 is Rounding, the twelfth.
struct StoreCase {
  std::size_t row;  // 0-based into ParamRows()
  const char* text;
};

TEST(ParamBlock, RefusedTextLeavesTheImageUntouched) {
  // Integers are refused for a fraction or for lying below -32768, floats for not being a number
  // or for exceeding the largest single, about 3.4E38, on either side of zero.
  const StoreCase cases[] = {{1, "1,5"}, {1, "-40000"}, {2, "abc"}, {2, "1E39"}, {11, "-3,5E38"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh nonzero image for each case, so that a partly stored value would show as a
    // difference.
    ParamImage image = kParamImage;
    EXPECT_THROW(StoreFieldText(image, ParamRows()[c.row], c.text, ','), ConversionError);
    EXPECT_EQ(image, kParamImage);
  }
}

TEST(ParamBlock, StoredTextReadsBackThroughTheSameRow) {
  const StoreCase cases[] = {{0, "-1"},    {1, "$FF"},    {2, "0,1"},
                             {2, "1E-50"}, {10, "Зорит"}, {11, "2,675"}};
  // One result for each case above, in the same order. -1 is stored as 0xFFFF and reads back
  // unsigned, $FF is hexadecimal, 1E-50 is too small for a single and becomes zero, and the name
  // keeps four characters. The single nearest to 2.675 lies just below it, so two decimals give
  // 02,67 and not 02,68.
  const char* const shown[] = {"65535", "255", "00,1", "00,0", "Зори", "02,67"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    ParamImage image{};
    StoreFieldText(image, ParamRows()[cases[i].row], cases[i].text, ',');
    EXPECT_EQ(FieldText(image, ParamRows()[cases[i].row], ','), shown[i]);
  }
}

}  // namespace
}  // namespace zorit
