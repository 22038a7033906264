// Parameter files through the window: a channel's table saved and loaded
// into the other channel's table without a word to the device, then written
// there; and every kind of bad file refused with the table as it was.

#include <QDir>
#include <QFile>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

// Drives the window's parameter save and load actions with real files and checks the tables, the
// JSON and the requests the simulated device receives. A test reads channel 1 from the device,
// saves its table, then loads either that file or a spoiled one. The good path goes on to write
// and reread channel 2, which shows that the loaded texts reached the device. The bad path is one
// parameterized test: each case turns a freshly saved good file into a bad one, then expects one
// message and an unchanged table.
const QString kParam1 = QStringLiteral("ValueListEditorParam");
const QString kParam2 = QStringLiteral("ValueListEditorParam2");

class ParamFileTest : public ExtrasTest {
 protected:
  // The dialog's answer has to be queued before the menu action is chosen, because the action
  // itself opens the dialog. LoadTable keeps the same order.
  void SaveTable(const QString& table, int channel, const QString& path) {
    AnswerNextFileDialog(path);
    ChooseFromContextMenu(table, QStringLiteral("ActionSaveParams%1").arg(channel));
  }
  void LoadTable(const QString& table, int channel, const QString& path) {
    AnswerNextFileDialog(path);
    ChooseFromContextMenu(table, QStringLiteral("ActionLoadParams%1").arg(channel));
  }
  // Returns a value, so it can only use EXPECT: an ASSERT needs a void function. If the file does
  // not open, the failure is recorded and an empty string comes back.
  static std::string ReadText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }
  // An ASSERT failure here leaves only this helper, and the calling test runs on. The file is
  // flushed and closed when it goes out of scope, so a load that follows sees the whole text.
  static void WriteText(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
};

TEST_F(ParamFileTest, SavedSetLoadsIntoTheOtherChannelAndIsWrittenFromThere) {
  Click(QStringLiteral("ButtonRead"));
  const QStringList channel1 = GridValues(kParam1);
  // Index 10 is row 11, the name row. The saved "device" member is expected to repeat this text.
  ASSERT_EQ(channel1[10], QStringLiteral("CH4"));
  const QString path = PathInTestFolder(QStringLiteral("CH4.json"));
  SaveTable(kParam1, 1, path);
  const nlohmann::json saved = nlohmann::json::parse(ReadText(path));
  EXPECT_EQ(saved.at("device"), "CH4");
  EXPECT_EQ(saved.at("rows").size(), 15U);
  EXPECT_EQ(saved.at("rows").at(0).at("key"), "Тип канала");

  // Drops the requests made by the read, so that the check below counts only what the load sends.
  slave_->ClearRequests();
  LoadTable(kParam2, 2, path);
  EXPECT_EQ(GridValues(kParam2), channel1);
  EXPECT_EQ(GridValues(kParam1), channel1);
  EXPECT_TRUE(Requests().empty()) << "loading a file sends nothing to the device";

  // Button2 writes channel 2 and Button3 reads it back. Without the read, the last grid check
  // would only see the texts the load left there.
  Click(QStringLiteral("Button2"));
  EXPECT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"));
  Click(QStringLiteral("Button3"));
  EXPECT_EQ(GridValues(kParam2), channel1) << "channel 2 now holds channel 1's set";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

TEST_F(ParamFileTest, EditedTextsAreSavedAsTypedAndCarriedWithTheSeparatorInUse) {
  Click(QStringLiteral("ButtonRead"));
  // Typed with a decimal comma. The file must hold "12.5", and the load further down must show it
  // with the separator of the locale then set.
  TypeIntoCell(kParam1, 3, QStringLiteral("12,5"));
  TypeIntoCell(kParam1, 11, QStringLiteral("Тест"));
  const QString path = PathInTestFolder(QStringLiteral("правка.json"));
  SaveTable(kParam1, 1, path);
  const nlohmann::json saved = nlohmann::json::parse(ReadText(path));
  // The name comes from the edited cell, not from the name the device last sent.
  EXPECT_EQ(saved.at("device"), "Тест");
  EXPECT_EQ(saved.at("rows").at(2).at("text"), "12.5") << "files carry the point";

  // Switched after the save and before the load, so one file is written under a comma locale and
  // shown under a point locale.
  UseLocale(QLocale::c());
  LoadTable(kParam2, 2, path);
  EXPECT_EQ(GridValue(kParam2, 3), QStringLiteral("12.5"));
  EXPECT_EQ(GridValue(kParam2, 11), QStringLiteral("Тест"));
}

// A good file spoiled one way, and what the message says after the file's
// name; the table keeps what it showed.
struct BadFile {
  // Decides what stands at the bad path: a spoiled copy of the good file, nothing, or a folder.
  enum class Kind { Spoiled, Missing, Folder };
  const char* name;
  // Called only for Spoiled; the other two kinds leave it null, and calling an empty std::function
  // throws.
  std::function<std::string(const std::string& good)> spoil;
  // Looked for anywhere in the message, so it may stop before a part that varies, such as the line
  // number in NotJson.
  QString reason;
  Kind kind = Kind::Spoiled;

  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

// The edit works on the parsed document in place, so the result is still well-formed JSON and only
// its content is wrong.
std::string Edited(const std::string& good, const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json json = nlohmann::json::parse(good);
  edit(json);
  return json.dump(2);
}

// Rows count from 1, as in the messages: row 13 edits rows[12]. Row 0 is not allowed.
std::string TextOfRow(const std::string& good, std::size_t row, const std::string& text) {
  return Edited(good, [&](nlohmann::json& json) { json["rows"][row - 1]["text"] = text; });
}

// The file with row's "text" value, quotes included, replaced by raw JSON:
// for what a JSON library will not write.
std::string RawTextOfRow(const std::string& good, std::size_t row,
                         const std::function<std::string(const std::string& value)>& raw) {
  // Dumped again so that the spacing is known and the search for the member's label matches,
  // however the saved file was laid out.
  std::string text = nlohmann::json::parse(good).dump(2);
  const std::string member = "\"text\": ";
  std::size_t at = 0;
  // Each pass moves just past the next label, so after row passes the position is on the opening
  // quote of that row's value. The file must hold at least that many "text" members.
  for (std::size_t seen = 0; seen < row; ++seen) {
    at = text.find(member, at) + member.size();
  }
  // Searching from at + 1 skips the opening quote, and the + 1 at the end takes in the closing
  // one. For "10" with its quotes, end is at + 4. The value must not contain an escaped quote.
  const std::size_t end = text.find('"', at + 1) + 1;
  return text.replace(at, end - at, raw(text.substr(at, end - at)));
}

class BadParamFileTest : public ParamFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadParamFileTest, IsRefusedWithAMessageAndTheTableKeepsItsTexts) {
  Click(QStringLiteral("ButtonRead"));
  const QString good = PathInTestFolder(QStringLiteral("good.json"));
  SaveTable(kParam1, 1, good);
  // Typed after the save, so the table carries an edit that good.json does not have, and a refused
  // load must leave it alone.
  TypeIntoCell(kParam1, 2, QStringLiteral("77"));
  const QStringList shown = GridValues(kParam1);

  const QString bad = PathInTestFolder(QStringLiteral("bad.json"));
  // Missing matches neither branch: nothing is created, and the load is given a path that does not
  // exist.
  if (GetParam().kind == BadFile::Kind::Spoiled) {
    WriteText(bad, GetParam().spoil(ReadText(good)));
  } else if (GetParam().kind == BadFile::Kind::Folder) {
    ASSERT_TRUE(QDir().mkdir(bad));
  }
  slave_->ClearRequests();
  LoadTable(kParam1, 1, bad);
  EXPECT_EQ(GridValues(kParam1), shown);
  // Has to be an ASSERT, since front() on an empty list is undefined.
  ASSERT_EQ(errors_.Messages().size(), 1);
  const QString& message = errors_.Messages().front();
  EXPECT_TRUE(message.startsWith(QStringLiteral("Файл %1 не загружен: ").arg(bad)))
      << message.toStdString();
  EXPECT_TRUE(message.contains(GetParam().reason)) << message.toStdString();
  EXPECT_TRUE(Requests().empty());
}

// Where a case is about content, the rest of the file stays good, so the reason can only come from
// the one change. OverOneMebibyte appends 1048576 spaces, which JSON allows after the document,
// leaving only the size to refuse.
INSTANTIATE_TEST_SUITE_P(
    Files, BadParamFileTest,
    ::testing::Values(
        BadFile{"NotJson", [](const std::string& good) { return good.substr(0, good.size() / 2); },
                QStringLiteral("это не файл JSON: ошибка в строке ")},
        BadFile{"Empty", [](const std::string&) { return std::string(); },
                QStringLiteral("файл пуст")},
        BadFile{"UnknownKey",
                [](const std::string& good) {
                  // Index 4 is the row the message calls 5.
                  return Edited(good, [](nlohmann::json& json) {
                    json["rows"][4]["key"] = "Неизвестный параметр";
                  });
                },
                QStringLiteral("строка 5: неизвестный ключ «Неизвестный параметр»")},
        BadFile{"FourteenRows",
                [](const std::string& good) {
                  // Removes the last of the 15 rows, so the message names row 15 and the key
                  // expected there.
                  return Edited(good, [](nlohmann::json& json) { json["rows"].erase(14); });
                },
                QStringLiteral("строка 15: нет ключа «АЦП кал. знач.2»")},
        BadFile{"SixteenRows",
                [](const std::string& good) {
                  // The sixteenth row copies the first, so its key is known and is refused as a
                  // repeat.
                  return Edited(
                      good, [](nlohmann::json& json) { json["rows"].push_back(json["rows"][0]); });
                },
                QStringLiteral("строка 16: ключ «Тип канала» повторяется")},
        BadFile{"OtherFormat",
                [](const std::string& good) {
                  return Edited(good, [](nlohmann::json& json) { json["format"] = "something"; });
                },
                QStringLiteral("это не файл параметров")},
        BadFile{"IntegerInWords", [](const std::string& good) { return TextOfRow(good, 1, "три"); },
                QStringLiteral("строка 1 «Тип канала»: «три» не целое число")},
        BadFile{"TwoDecimalPoints",
                [](const std::string& good) { return TextOfRow(good, 3, "23.5.1"); },
                QStringLiteral("строка 3 «Верхний порог 2»: «23.5.1» не число")},
        BadFile{"BeyondARegister",
                [](const std::string& good) { return TextOfRow(good, 13, "70000"); },
                QStringLiteral("строка 13 «АЦП кал. нуля»: «70000» вне пределов -32768..65535")},
        BadFile{"MemberTwice",
                [](const std::string& good) {
                  // Puts a second "text" member after the original value. A parsed JSON object
                  // keeps one value per key, so this can only be made in the raw text.
                  return RawTextOfRow(good, 8, [](const std::string& value) {
                    return value + ", \"text\": \"1\"";
                  });
                },
                QStringLiteral("строка 8: поле «text» повторяется")},
        BadFile{"NumberTooLargeForADouble",
                [](const std::string& good) {
                  // Written without quotes, as a JSON number. The largest double is about 1.8e308,
                  // so 1e999 has no finite value.
                  return RawTextOfRow(good, 9, [](const std::string&) { return "1e999"; });
                },
                QStringLiteral("строка 9: число 1e999 слишком велико")},
        BadFile{"OverOneMebibyte",
                [](const std::string& good) { return good + std::string(1024 * 1024, ' '); },
                QStringLiteral("файл больше 1 МиБ")},
        BadFile{"Missing", nullptr, QStringLiteral("файл не найден"), BadFile::Kind::Missing},
        BadFile{"AFolder", nullptr, QStringLiteral("это папка, а не файл"), BadFile::Kind::Folder}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit::test
