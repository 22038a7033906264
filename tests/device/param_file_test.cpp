// The parameter file: a table's texts out and back in, across decimal
// separators, and every kind of file that must be refused with its reason.

#include "device/param_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/block_fields.h"

namespace zorit {
namespace {

using nlohmann::ordered_json;

// A channel's table as a technician might leave it: read values, an edited
// float with the comma of a Russian locale, a name in Cyrillic with a quote.
const std::vector<std::string> kCommaTexts = {"1",     "2",     "50,0",  "20,0", "10,0",
                                              "5,0",   "3",     "30000", "2,5",  "1,75",
                                              "Ок\"с", "00,05", "65535", "812",  "1.5"};

// Its float rows carry commas, so callers that write or read it here pass ',' as the separator.
// Messages count rows from 1 while the vector counts from 0: the "2,5" at index 8 is row 9. The
// last text, "1.5" in an integer row, is storable but does not convert.
ParamFile CommaFile() {
  return {"2026-12-15T10:04:05+03:00", "Ок\"с", kCommaTexts};
}

// Writing turns the commas of float rows into points and reading with the same separator turns
// them back. Texts travel as text and not as numbers: "00,05" would lose its leading zero if it
// were parsed and printed again.
TEST(ParamFile, RoundTripKeepsEveryTextAndTheHeader) {
  const std::string written = WriteParamFile(CommaFile(), ',');
  const ParamFile read = ReadParamFile(written, ',');
  EXPECT_EQ(read.texts, kCommaTexts);
  EXPECT_EQ(read.saved, "2026-12-15T10:04:05+03:00");
  EXPECT_EQ(read.device, "Ок\"с");
}

TEST(ParamFile, StoresFloatRowsWithAPointAndKeysInTableOrder) {
  // ordered_json keeps the members in the order of the file. The plain json type sorts them by
  // name, which would make the order check below meaningless.
  const ordered_json document = ordered_json::parse(WriteParamFile(CommaFile(), ','));
  std::vector<std::string> members;
  for (const auto& [name, value] : document.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"format", "version", "saved", "device", "rows"}));
  EXPECT_EQ(document["format"], "zorit-parameters");
  EXPECT_EQ(document["version"], 1);
  // This must stop the test when it fails: the loop indexes a const array, where going past the
  // end is undefined.
  ASSERT_EQ(document["rows"].size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(document["rows"][i]["key"], ParamRows()[i].caption) << "row " << i + 1;
  }
  // Indexes 2 and 11 are the float texts "50,0" and "00,05"; only the separator may differ from
  // what was typed.
  EXPECT_EQ(document["rows"][2]["text"], "50.0");
  EXPECT_EQ(document["rows"][11]["text"], "00.05");
  EXPECT_EQ(document["rows"][0]["text"], "1");
  EXPECT_EQ(document["rows"][14]["text"], "1.5");  // an integer row's text is kept as typed
}

TEST(ParamFile, CarriesFloatTextsToAMachineWithTheOtherSeparator) {
  std::vector<std::string> texts = kCommaTexts;
  texts[8] = "2.5";  // typed with the wrong separator: does not convert here
  // In a float row the comma and the point have to trade places. If only the comma were replaced,
  // the wrongly typed "2.5" would become a valid number on a machine that uses points, and the
  // mistake would vanish on the way.
  const std::string written = WriteParamFile({"", "", texts}, ',');
  const ParamFile onPoint = ReadParamFile(written, '.');
  EXPECT_EQ(onPoint.texts[2], "50.0");
  EXPECT_EQ(onPoint.texts[11], "00.05");
  EXPECT_EQ(onPoint.texts[8], "2,5");  // and does not convert there either
  EXPECT_EQ(onPoint.texts[10], "Ок\"с");
  // Saving again on the other machine must give the same bytes, so a file does not depend on the
  // separator of the machine that wrote it.
  EXPECT_EQ(WriteParamFile(onPoint, '.'), written);
}

TEST(ParamFile, WritingNeedsFifteenTexts) {
  // The number of texts is the caller's duty, so a table of two is refused with a standard
  // exception and not written as a short file.
  EXPECT_THROW(WriteParamFile({"", "", {"1", "2"}}, '.'), std::invalid_argument);
}

// The file written for CommaFile(), changed by `edit`.
std::string EditedFile(void (*edit)(ordered_json&)) {
  // The edit works on the parsed document, so a case changes one member and leaves the rest valid.
  // The parameter is a plain function pointer, which means the lambdas passed in cannot capture
  // anything.
  ordered_json document = ordered_json::parse(WriteParamFile(CommaFile(), ','));
  edit(document);
  return document.dump(2);
}

// One refused file and what is expected of its error, in both languages.
struct BadFile {
  // Becomes part of the gtest name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::string message;  // the whole message, as `zorit` gives it
  // Counted from 1, with 0 when the fault belongs to the file as a whole and not to a row.
  std::size_t row;
  std::string russian;  // the whole message, as the panel gives it

  // The case's name, not its bytes, in test names and messages.
  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class RefusedParamFile : public testing::TestWithParam<BadFile> {};

// Any exception other than ParamFileError escapes the handler and fails the test too, so a raw
// JSON library error cannot pass for a refusal.
TEST_P(RefusedParamFile, SaysWhyAndWhere) {
  const BadFile& bad = GetParam();
  try {
    ReadParamFile(bad.text, ',');
    FAIL() << "the file was taken";
  } catch (const ParamFileError& error) {
    EXPECT_EQ(std::string(error.what()), bad.message);
    EXPECT_EQ(error.row(), bad.row);
    EXPECT_EQ(error.russian(), bad.russian);
  }
}

// The edits index rows from 0 and the messages count from 1, so changing rows[4] is reported as
// row 5. A key out of place is told from an absent one: after erase(8) the key of row 9 is nowhere
// in the file and is called missing, while after the swap the key expected in row 4 still stands
// in row 5, so the message names both keys. A sixteenth row is reported by its repeated key, not
// by the count.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedParamFile,
    testing::Values(
        BadFile{"AList", "[1, 2, 3]", "not a parameter file: the JSON is not an object", 0,
                "это не файл параметров: в нём не объект JSON"},
        BadFile{"AnotherFormat",
                EditedFile([](ordered_json& d) { d["format"] = "zorit-recording"; }),
                "not a parameter file: \"format\" is not \"zorit-parameters\"", 0,
                "это не файл параметров: поле «format» не «zorit-parameters»"},
        BadFile{"NoFormat", EditedFile([](ordered_json& d) { d.erase("format"); }),
                "not a parameter file: \"format\" is not \"zorit-parameters\"", 0,
                "это не файл параметров: поле «format» не «zorit-parameters»"},
        BadFile{"ALaterVersion", EditedFile([](ordered_json& d) { d["version"] = 2; }),
                "version 2 of the parameter file is not supported (only 1)", 0,
                "версия 2 файла параметров не поддерживается (только 1)"},
        BadFile{"NoVersion", EditedFile([](ordered_json& d) { d.erase("version"); }),
                "the file gives no whole-number \"version\"", 0,
                "в файле нет целого числа «version»"},
        BadFile{"NoRows", EditedFile([](ordered_json& d) { d.erase("rows"); }),
                "the file has no \"rows\" list", 0, "в файле нет списка «rows»"},
        BadFile{"DeviceNotAText", EditedFile([](ordered_json& d) { d["device"] = 4; }),
                "\"device\" is not a text", 0, "поле «device» не текст"},
        BadFile{"ARowNotAPair", EditedFile([](ordered_json& d) { d["rows"][4] = "10,0"; }),
                "row 5: not a {\"key\", \"text\"} pair", 5, "строка 5: не пара {«key», «text»}"},
        BadFile{"ANumberForAText", EditedFile([](ordered_json& d) { d["rows"][1]["text"] = 2; }),
                "row 2: the \"text\" of 'Период изм., сек' is not a text", 2,
                "строка 2: «text» ключа «Период изм., сек» не текст"},
        BadFile{"AnUnknownKey",
                EditedFile([](ordered_json& d) { d["rows"][2]["key"] = "Верхний порог 3"; }),
                "row 3: unknown key 'Верхний порог 3'", 3,
                "строка 3: неизвестный ключ «Верхний порог 3»"},
        BadFile{"ASixteenthRow",
                EditedFile([](ordered_json& d) { d["rows"].push_back(d["rows"][0]); }),
                "row 16: the key 'Тип канала' comes a second time", 16,
                "строка 16: ключ «Тип канала» повторяется"},
        BadFile{"FourteenRows", EditedFile([](ordered_json& d) { d["rows"].erase(8); }),
                "row 9: the key 'Кал. конц.' is missing", 9, "строка 9: нет ключа «Кал. конц.»"},
        BadFile{"NoRowsAtAll", EditedFile([](ordered_json& d) { d["rows"].clear(); }),
                "row 1: the key 'Тип канала' is missing", 1, "строка 1: нет ключа «Тип канала»"},
        BadFile{"AMemberTwiceInARow",
                [] {
                  // A JSON object in memory cannot hold two members of one name, so the repeat is
                  // put into the text itself. The search relies on the written spacing after the
                  // colon and on "30000" being the text of row 8; if it found nothing, replace
                  // would throw.
                  std::string text = WriteParamFile(CommaFile(), ',');
                  const std::string text8 = "\"text\": \"30000\"";
                  text.replace(text.find(text8), text8.size(), text8 + ", \"text\": \"250\"");
                  return text;
                }(),
                "row 8: the member \"text\" comes twice", 8, "строка 8: поле «text» повторяется"},
        BadFile{"ANumberTooLargeForADouble",
                [] {
                  // 1e999 lies beyond the range of a double, so the parser itself refuses it and
                  // the edit has to be made in the text. The error must still name row 9, although
                  // parsing stops before there is a document to look rows up in.
                  std::string text = WriteParamFile(CommaFile(), ',');
                  const std::string text9 = "\"text\": \"2.5\"";
                  text.replace(text.find(text9), text9.size(), "\"text\": 1e999");
                  return text;
                }(),
                "row 9: a number out of range (number overflow parsing '1e999')", 9,
                "строка 9: число 1e999 слишком велико"},
        BadFile{"TwoRowsSwapped",
                EditedFile([](ordered_json& d) { std::swap(d["rows"][3], d["rows"][4]); }),
                "row 4: the key 'Ниж. порог 1' stands where 'Верхний порог 1' belongs", 4,
                "строка 4: ключ «Ниж. порог 1» стоит на месте «Верхний порог 1»"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Where the text stops being JSON, for a person to find it: the line of the
// file and the character in it, Cyrillic letters counted as one.
TEST(ParamFile, NotJsonSaysSoAndWhere) {
  const struct {
    std::string text;
    std::string russian;
  } cases[] = {
      {"", "файл пуст"},
      {" \r\n", "файл пуст"},
      {"Тип канала=1\n", "это не файл JSON: ошибка в строке 1 файла, знак 1"},
      {"{\n  \"Тип\": x\n}", "это не файл JSON: ошибка в строке 2 файла, знак 10"},
  };
  for (const auto& [text, russian] : cases) {
    try {
      ReadParamFile(text, '.');
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "took " << text;
    } catch (const ParamFileError& error) {
      // With 0 as the position, rfind tries the prefix only at the start of the message, so a
      // result of 0 means the message begins with it.
      EXPECT_EQ(std::string(error.what()).rfind("not a JSON file (", 0), 0u) << error.what();
      // The JSON library opens its own messages with this tag, which must not reach the user.
      EXPECT_EQ(std::string(error.what()).find("[json.exception"), std::string::npos)
          << error.what();
      EXPECT_EQ(error.russian(), russian) << text;
      EXPECT_EQ(error.row(), 0u);
    }
  }
}

// A file's texts converted as "Записать" converts a table's: the first one
// that does not convert is refused with its row, quoted as the file has it.
TEST(ParamFile, ImageRefusesTheFirstTextThatDoesNotConvertWithItsRow) {
  // The texts fail in different ways: no number at all, two points, 70000 above the limit of
  // 65535, and 1E39 above the largest single, about 3.4e38.
  const struct {
    std::size_t row;
    std::string text;  // as the file has it: floats with a point
    std::string english;
    std::string russian;
  } cases[] = {
      {1, "три", "row 1 'Тип канала': 'три' is not a valid integer value",
       "строка 1 «Тип канала»: «три» не целое число"},
      {3, "23.5.1", "row 3 'Верхний порог 2': '23.5.1' is not a valid floating point value",
       "строка 3 «Верхний порог 2»: «23.5.1» не число"},
      {13, "70000", "row 13 'АЦП кал. нуля': '70000' is out of range -32768..65535",
       "строка 13 «АЦП кал. нуля»: «70000» вне пределов -32768..65535"},
      {9, "1E39", "row 9 'Кал. конц.': Floating point overflow",
       "строка 9 «Кал. конц.»: «1E39» вне пределов числа одинарной точности"},
  };
  for (const auto& c : cases) {
    ordered_json document = ordered_json::parse(WriteParamFile(CommaFile(), ','));
    // Row 15 still holds "1.5", which does not convert either, so each file has two bad texts and
    // the error must name the earlier one.
    document["rows"][c.row - 1]["text"] = c.text;
    // Reading with ',' turns "23.5.1" into a text with commas, yet the error has to quote it with
    // points, as the file has it.
    const ParamFile file = ReadParamFile(document.dump(), ',');
    try {
      ParamFileImage(file, ',');
      ADD_FAILURE() << "converted " << c.text;
    } catch (const ParamFileError& error) {
      EXPECT_EQ(std::string(error.what()), c.english);
      EXPECT_EQ(error.russian(), c.russian);
      EXPECT_EQ(error.row(), c.row);
    }
  }
  std::vector<std::string> good = kCommaTexts;
  good[14] = "1610";  // "1.5" in an integer row does not convert
  const ParamFile file = ReadParamFile(WriteParamFile({"", "", good}, ','), ',');
  // The image must equal the one made straight from the table's texts, so the trip through the
  // file changes no byte of what would go to the device.
  EXPECT_EQ(ParamFileImage(file, ','),
            ParamImageFromTexts(std::span<const std::string, 15>(good.data(), 15), ','));
}

}  // namespace
}  // namespace zorit
