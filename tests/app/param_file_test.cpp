// Parameter files through the window: a channel's table saved and loaded
// into the other channel's table without a word to the device, then written
// there; and every kind of bad file refused with the table as it was.

#include <QFile>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

const QString kParam1 = QStringLiteral("ValueListEditorParam");
const QString kParam2 = QStringLiteral("ValueListEditorParam2");

class ParamFileTest : public ExtrasTest {
 protected:
  void SaveTable(const QString& table, int channel, const QString& path) {
    AnswerNextFileDialog(path);
    ChooseFromContextMenu(table, QStringLiteral("ActionSaveParams%1").arg(channel));
  }
  void LoadTable(const QString& table, int channel, const QString& path) {
    AnswerNextFileDialog(path);
    ChooseFromContextMenu(table, QStringLiteral("ActionLoadParams%1").arg(channel));
  }
  static std::string ReadText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }
  static void WriteText(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
};

TEST_F(ParamFileTest, SavedSetLoadsIntoTheOtherChannelAndIsWrittenFromThere) {
  Click(QStringLiteral("ButtonRead"));
  const QStringList channel1 = GridValues(kParam1);
  ASSERT_EQ(channel1[10], QStringLiteral("CH4"));
  const QString path = PathInTestFolder(QStringLiteral("CH4.json"));
  SaveTable(kParam1, 1, path);
  const nlohmann::json saved = nlohmann::json::parse(ReadText(path));
  EXPECT_EQ(saved.at("device"), "CH4");
  EXPECT_EQ(saved.at("rows").size(), 15U);
  EXPECT_EQ(saved.at("rows").at(0).at("key"), "Тип канала");

  slave_->ClearRequests();
  LoadTable(kParam2, 2, path);
  EXPECT_EQ(GridValues(kParam2), channel1);
  EXPECT_EQ(GridValues(kParam1), channel1);
  EXPECT_TRUE(Requests().empty()) << "loading a file sends nothing to the device";

  Click(QStringLiteral("Button2"));
  EXPECT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"));
  Click(QStringLiteral("Button3"));
  EXPECT_EQ(GridValues(kParam2), channel1) << "channel 2 now holds channel 1's set";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

TEST_F(ParamFileTest, EditedTextsAreSavedAsTypedAndCarriedWithTheSeparatorInUse) {
  Click(QStringLiteral("ButtonRead"));
  TypeIntoCell(kParam1, 3, QStringLiteral("12,5"));
  TypeIntoCell(kParam1, 11, QStringLiteral("Тест"));
  const QString path = PathInTestFolder(QStringLiteral("правка.json"));
  SaveTable(kParam1, 1, path);
  const nlohmann::json saved = nlohmann::json::parse(ReadText(path));
  EXPECT_EQ(saved.at("device"), "Тест");
  EXPECT_EQ(saved.at("rows").at(2).at("text"), "12.5") << "files carry the point";

  UseLocale(QLocale::c());
  LoadTable(kParam2, 2, path);
  EXPECT_EQ(GridValue(kParam2, 3), QStringLiteral("12.5"));
  EXPECT_EQ(GridValue(kParam2, 11), QStringLiteral("Тест"));
}

// A good file spoiled one way; the table keeps what it showed.
struct BadFile {
  const char* name;
  std::function<std::string(const std::string& good)> spoil;
  bool missing = false;

  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

std::string Edited(const std::string& good, const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json json = nlohmann::json::parse(good);
  edit(json);
  return json.dump(2);
}

class BadParamFileTest : public ParamFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadParamFileTest, IsRefusedWithAMessageAndTheTableKeepsItsTexts) {
  Click(QStringLiteral("ButtonRead"));
  const QString good = PathInTestFolder(QStringLiteral("good.json"));
  SaveTable(kParam1, 1, good);
  TypeIntoCell(kParam1, 2, QStringLiteral("77"));
  const QStringList shown = GridValues(kParam1);

  const QString bad = PathInTestFolder(QStringLiteral("bad.json"));
  if (!GetParam().missing) {
    WriteText(bad, GetParam().spoil(ReadText(good)));
  }
  slave_->ClearRequests();
  LoadTable(kParam1, 1, bad);
  EXPECT_EQ(GridValues(kParam1), shown);
  ASSERT_EQ(errors_.Messages().size(), 1);
  EXPECT_TRUE(errors_.Messages().front().contains(bad)) << errors_.Messages().front().toStdString();
  EXPECT_GT(errors_.Messages().front().size(), bad.size() + 20) << "the message says why";
  EXPECT_TRUE(Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadParamFileTest,
    ::testing::Values(
        BadFile{"NotJson", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        BadFile{"Empty", [](const std::string&) { return std::string(); }},
        BadFile{"UnknownKey",
                [](const std::string& good) {
                  return Edited(good, [](nlohmann::json& json) {
                    json["rows"][4]["key"] = "Неизвестный параметр";
                  });
                }},
        BadFile{"FourteenRows",
                [](const std::string& good) {
                  return Edited(good, [](nlohmann::json& json) { json["rows"].erase(14); });
                }},
        BadFile{"SixteenRows",
                [](const std::string& good) {
                  return Edited(
                      good, [](nlohmann::json& json) { json["rows"].push_back(json["rows"][0]); });
                }},
        BadFile{"OtherFormat",
                [](const std::string& good) {
                  return Edited(good, [](nlohmann::json& json) { json["format"] = "something"; });
                }},
        BadFile{"Missing", nullptr, true}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit::test
