#pragma once
// The working pages end to end: the window connected to the simulated device,
// with the helpers the page tests share on top of the window fixture.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/app/window_fixture.h"

namespace zorit::test {

using Frame = std::vector<std::uint8_t>;

// "01 10 00 10" -> the bytes 01 10 00 10.
Frame HexBytes(std::string_view hex);

inline constexpr std::uint8_t kReadHoldingFunction = 0x03;
inline constexpr std::uint8_t kReadInputFunction = 0x04;
inline constexpr std::uint8_t kWriteMultipleFunction = 0x10;

// Every test starts connected, with a comma as the user's decimal separator,
// as on a Russian-language system.
class PagesTest : public WindowFixture {
 protected:
  void SetUp() override;

  // Selects the regional settings the pages take their separator from.
  static void UseLocale(const QLocale& locale) { QLocale::setDefault(locale); }

  // The requests the simulated device received, all or of one function.
  std::vector<Frame> Requests() const;
  std::vector<Frame> RequestsOf(std::uint8_t function) const;

  // Whether the named label is wide enough to show its whole text.
  bool LabelShowsWholeText(const QString& name) const;

 private:
  ScopedLocale russian_{QLocale(QLocale::Russian, QLocale::Russia)};
};

}  // namespace zorit::test
