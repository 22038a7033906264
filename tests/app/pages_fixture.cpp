/*
 * Turns spaced hex text into frames and starts each page test with the window already connected.
 * The other helpers filter the device's request log by function and measure whether a label's text
 * fits.
 */
#include "tests/app/pages_fixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <string>

#include "app/widgets/value_list_editor.h"

namespace zorit::test {

namespace {
constexpr int kHexBase = 16;
}  // namespace

Frame HexBytes(std::string_view hex) {
  Frame bytes;
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') {
      digits += c;
    }
    // Spaces are skipped, so "0 1" gives 01 just as "01" does; a lone last digit adds no byte.
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, kHexBase)));
      digits.clear();
    }
  }
  return bytes;
}

void PagesTest::SetUp() {
  WindowFixture::SetUp();
  ConnectToSlave();
  // A fatal failure in SetUp makes GoogleTest skip the test body.
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
}

std::vector<Frame> PagesTest::Requests() const {
  return slave_->Requests();
}

std::vector<Frame> PagesTest::RequestsOf(std::uint8_t function) const {
  std::vector<Frame> matching;
  for (Frame& request : slave_->Requests()) {
    // Byte 1 holds the function, 04 in "01 04 00 00"; the size check keeps shorter frames from
    // being indexed.
    if (request.size() > 1 && request[1] == function) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

bool PagesTest::LabelShowsWholeText(const QString& name) const {
  const auto* label = Find<QLabel>(name);
  if (label == nullptr) {
    return false;
  }
  const QMargins margins = label->contentsMargins();
  const int available = label->width() - margins.left() - margins.right();
  return label->fontMetrics().horizontalAdvance(label->text()) <= available;
}

}  // namespace zorit::test
