// The certificate's pages: a heading is never the last thing on a page,
// whatever falls before it.

#include "app/calibration/certificate.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

int PageAt(const QTextDocument& document, qreal y) {
  return static_cast<int>(y / document.pageSize().height());
}

// Whether the whole first line after the heading (a paragraph, or a
// table's first cell) lands on the page the heading begins on.
bool HeadingKeptWithNext(QTextDocument& document, const QTextBlock& heading) {
  const QTextBlock next = heading.next();
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const qreal nextBottom =
      layout->blockBoundingRect(next).top() + next.layout()->lineAt(0).height();
  return PageAt(document, layout->blockBoundingRect(heading).top()) == PageAt(document, nextBottom);
}

// Filler lines push each heading in turn down to the foot of a page: with
// the lines before it, the heading fits on the page and the line it heads
// does not.
TEST(Certificate, AHeadingAtTheFootOfAPageMovesToTheNextOneWithWhatItHeads) {
  for (int filler = 1; filler <= 40; ++filler) {
    SCOPED_TRACE(filler);
    QTextDocument document;
    QString html;
    for (int line = 0; line < filler; ++line) html += QStringLiteral("<p>строка %1</p>").arg(line);
    html += QStringLiteral("<h3>Газы</h3><table border=\"1\"><tr><td>ноль</td></tr></table>");
    html += QStringLiteral("<h3>Показания</h3><p>после</p>");
    document.setHtml(html);
    document.setPageSize(QSizeF(400, 300));
    ui::KeepHeadingsWithWhatFollows(document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      if (block.blockFormat().headingLevel() == 0) continue;
      EXPECT_TRUE(HeadingKeptWithNext(document, block)) << block.text().toStdString();
    }
  }
}

}  // namespace
}  // namespace zorit::test
