// The certificate's pages: a heading is never the last thing on a page,
// whatever falls before it, in a document laid out on pages and in the PDF
// written.

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include "app/calibration/protocol_document.h"
#include "tests/app/calibration_guide_fixture.h"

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

// The breaks are found on a copy of the document laid out as the PDF's
// pages are: laid out otherwise (other margins, say), a heading the copy
// keeps with its line is printed at the foot of a page all the same.
TEST(Certificate, APdfNeverEndsAPageOnAHeading) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("протокол.pdf"));
  // From half a page of lines before the heading to a page and a half.
  for (int filler = 20; filler <= 60; ++filler) {
    SCOPED_TRACE(filler);
    QString html;
    for (int line = 0; line < filler; ++line) html += QStringLiteral("<p>строка %1</p>").arg(line);
    html += QStringLiteral("<h3>Газы</h3><p>после</p>");
    ui::WriteProtocolPdf(path, QStringLiteral("Протокол"), "zorit-panel", html);
    for (const QString& page : PdfText(path).split(QLatin1Char('\f'))) {
      if (page.contains(QStringLiteral("Газы"))) {
        EXPECT_TRUE(page.contains(QStringLiteral("после"))) << page.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace zorit::test
