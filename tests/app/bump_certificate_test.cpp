// The protocol of a bump test as its text reads: each field of the test,
// "—" where nothing was measured, the next bump test's date only for a test
// passed, and one verdict over the tests it holds.

#include "app/calibration/bump_certificate.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <map>

#include "tests/records/bump_sample.h"

namespace zorit::test {
namespace {

// A passed test with every field set, its share of the way to the gas
// other than the rule's default.
BumpRecord PassedTest() {
  BumpRecord r = SampleBump("2026-12-01T10:00:00+03:00", "Т-17", 2, true);
  r.reachShare = 0.75;
  return r;
}

// Nothing came of the gas: the channel did not answer, and the rule had no
// threshold to check; the cylinder has no lot, its unit was not given.
BumpRecord NothingMeasured() {
  BumpRecord r = PassedTest();
  r.technician.clear();
  r.gasUnit.clear();
  r.gasLot.clear();
  r.gasLotNone = true;
  r.alarmThreshold.reset();
  r.peak.reset();
  r.t50.reset();
  r.t90.reset();
  r.alarm.reset();
  r.recovery.reset();
  r.curve.clear();
  r.result = kBumpFailedKey;
  r.reason = "канал не отвечал во время подачи газа: показаний нет";
  return r;
}

BumpRecord Interrupted() {
  BumpRecord r = PassedTest();
  r.t90.reset();
  r.recovery.reset();
  r.result = kBumpInterruptedKey;
  r.reason = "прервано: сигнал";
  return r;
}

// The protocol's text, a table's cell a line.
QString PlainText(const std::vector<BumpRecord>& tests) {
  QTextDocument document;
  document.setHtml(
      ui::BumpCertificateHtml({.number = 12, .tests = tests, .program = "zorit-panel 1.0.0"}, ','));
  return document.toPlainText();
}

// The line after the first one that reads caption: its value in a table.
QString FieldOf(const QString& text, const QString& caption) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  const auto at = lines.indexOf(caption);
  return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QStringLiteral("(no field)");
}

TEST(BumpCertificate, EachFieldOfTheTestReadsAsMeasured) {
  struct Case {
    const char* name;
    BumpRecord test;
    std::map<QString, QString> fields;
  };
  const Case cases[] = {
      {"Passed",
       PassedTest(),
       {{"Итог бамп-теста", "годен"},
        {"Прибор (метка)", "Т-17"},
        {"Канал", "2"},
        {"Название канала (по прибору)", "CH4"},
        {"Тип канала (по прибору)", "1"},
        {"Время подачи газа", "2026-12-01T10:00:00+03:00"},
        {"Следующий бамп-тест", "2026-12-15"},
        {"Выполнил", "Иванов И. И."},
        {"Программа испытания", "zorit 1.0.0"},
        {"Концентрация", "2,50 % НКПР"},
        {"Партия", "L-0917"},
        {"Годен до", "2027-06-30"},
        {"Доля пути от фона к газу", "75 %"},
        {"Порог тревоги", "1,00"},
        {"Предел времени от подачи газа", "30,0 с"},
        {"Предел восстановления от снятия газа", "60,0 с"},
        {"Фон", "0,02 ± 0,10"},
        {"Пик", "2,48"},
        {"t50", "5,6 с"},
        {"t90", "18,7 с"},
        {"До порога тревоги", "3,0 с"},
        {"Восстановление", "21,0 с"}}},
      {"NothingMeasured",
       NothingMeasured(),
       {{"Итог бамп-теста", "не годен"},
        {"Причина", "канал не отвечал во время подачи газа: показаний нет"},
        {"Следующий бамп-тест", "— (бамп-тест не пройден)"},
        {"Выполнил", "—"},
        {"Концентрация", "2,50"},
        {"Партия", "без номера партии"},
        {"Порог тревоги", "не проверялся"},
        {"Пик", "—"},
        {"t50", "—"},
        {"t90", "—"},
        {"До порога тревоги", "—"},
        {"Восстановление", "—"}}},
      {"Interrupted",
       Interrupted(),
       {{"Итог бамп-теста", "прервано"},
        {"Причина", "прервано: сигнал"},
        {"Следующий бамп-тест", "— (бамп-тест не пройден)"},
        {"t50", "5,6 с"},
        {"t90", "—"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = PlainText({c.test});
    EXPECT_TRUE(text.contains(QStringLiteral("Протокол бамп-теста № 12")));
    EXPECT_TRUE(text.contains(QStringLiteral("zorit-panel 1.0.0")));
    EXPECT_TRUE(text.contains(QStringLiteral("Подпись")));
    for (const auto& [caption, value] : c.fields) {
      EXPECT_EQ(FieldOf(text, caption), value) << caption.toStdString();
    }
  }
  EXPECT_EQ(FieldOf(PlainText({PassedTest()}), QStringLiteral("Причина")),
            QStringLiteral("(no field)"))
      << "a test passed has no reason to give";
}

TEST(BumpCertificate, OneVerdictOverTheTestsItHolds) {
  BumpRecord failed = PassedTest();
  failed.result = kBumpFailedKey;
  failed.reason = "пик ниже 80 % газа";
  BumpRecord unfinished = PassedTest();
  unfinished.finished = false;
  struct Case {
    std::vector<BumpRecord> tests;
    const char* verdict;
  };
  const Case cases[] = {
      {{PassedTest()}, "годен"},
      {{PassedTest(), PassedTest()}, "годен"},
      {{PassedTest(), failed}, "не годен"},
      {{Interrupted(), PassedTest()}, "прервано"},
      {{PassedTest(), unfinished}, "прервано"},
      {{Interrupted(), failed}, "не годен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    const QString text = PlainText(c.tests);
    EXPECT_TRUE(text.contains(QStringLiteral("Итог: ") + QString::fromUtf8(c.verdict)))
        << text.toStdString();
    // Each test under a heading of its own, numbered when there are several.
    const bool several = c.tests.size() > 1;
    EXPECT_EQ(text.contains(QStringLiteral("Бамп-тест 2: Т-17, канал 2")), several);
    EXPECT_EQ(text.contains(QStringLiteral("Бамп-тест: Т-17, канал 2")), !several);
  }
}

}  // namespace
}  // namespace zorit::test
