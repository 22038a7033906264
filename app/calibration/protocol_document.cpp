#include "app/calibration/protocol_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>
#include <chrono>
#include <stdexcept>

#include "device/measurement_csv.h"
#include "device/text_conversions.h"

namespace zorit::ui {

namespace protocol_html {

QString Escaped(const QString& text) {
  return text.toHtmlEscaped();
}

QString Text(const std::string& text) {
  return Escaped(QString::fromStdString(text));
}

QString OrDash(const std::string& text) {
  return text.empty() ? QStringLiteral("—") : Text(text);
}

QString Reading(std::optional<double> value, char decimalSeparator) {
  return value ? Text(Float32Text(static_cast<float>(*value), "0.00", decimalSeparator))
               : QStringLiteral("—");
}

QString Percent(double share) {
  return QLocale().toString(share * 100.0, 'f', 0) + QStringLiteral(" %");
}

QString Lot(const std::string& lot, bool lotNone) {
  return lotNone ? QStringLiteral("без номера партии") : OrDash(lot);
}

QString Row(const QStringList& cells, bool heading) {
  const QString tag = heading ? QStringLiteral("th") : QStringLiteral("td");
  QString row = QStringLiteral("<tr>");
  for (const QString& cell : cells) {
    row += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
  }
  return row + QStringLiteral("</tr>");
}

QString FieldRow(const QString& caption, const QString& value) {
  return QStringLiteral("<tr><td width=\"35%\">%1</td><td>%2</td></tr>").arg(caption, value);
}

QString Table(const QString& rows) {
  return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">") +
         rows + QStringLiteral("</table>");
}

QString Signature(const QString& doneBy, const QString& who) {
  return QStringLiteral(
             "<p><br>%1: %2<br><br>Подпись: ______________________ &nbsp;&nbsp; Дата: "
             "______________</p>")
      .arg(doneBy, who);
}

}  // namespace protocol_html

namespace {

constexpr int kResolution = 300;

// Two centimetres around the text, in the document's own pixels, which its
// layout scales to the writer's: pixels at the resolution Qt lays
// documents out at, the one a new image takes.
qreal MarginInDocumentPixels() {
  return 2.0 / 2.54 * QImage(1, 1, QImage::Format_Mono).logicalDpiY();
}

// The document laid out on the writer's pages, as it is printed there.
void LayOutOnPages(QTextDocument& document, QPdfWriter& writer) {
  document.documentLayout()->setPaintDevice(&writer);
  QTextFrameFormat frame = document.rootFrame()->frameFormat();
  frame.setMargin(MarginInDocumentPixels());
  document.rootFrame()->setFrameFormat(frame);
  document.setPageSize(QSizeF(writer.width(), writer.height()));
}

// Each page of the document, black on white, its number at the foot on the
// right, in the margin.
void PrintPages(const QTextDocument& document, QPdfWriter& writer) {
  QPainter painter(&writer);
  const QSizeF page = document.pageSize();
  const qreal margin = MarginInDocumentPixels() * writer.logicalDpiY() /
                       QImage(1, 1, QImage::Format_Mono).logicalDpiY();
  const QFontMetricsF metrics(document.defaultFont(), &writer);
  for (int index = 0; index < document.pageCount(); ++index) {
    if (index > 0) writer.newPage();
    const QRectF view(0, index * page.height(), page.width(), page.height());
    painter.save();
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
    painter.setFont(QFont(document.defaultFont(), &writer));
    const QString number = QString::number(index + 1);
    painter.drawText(QPointF(page.width() - margin - metrics.horizontalAdvance(number),
                             page.height() - margin + metrics.ascent() + metrics.height() / 2),
                     number);
  }
}

[[noreturn]] void NotSaved(const QString& path, const QFile& file) {
  throw std::runtime_error(
      QStringLiteral("Протокол не сохранён в %1: %2").arg(path, file.errorString()).toStdString());
}

}  // namespace

std::string NowAsStored() {
  return Iso8601Local(std::chrono::system_clock::now(), false);
}

void KeepHeadingsWithWhatFollows(QTextDocument& document) {
  const qreal pageHeight = document.pageSize().height();
  if (pageHeight <= 0) return;
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const auto pageAt = [pageHeight](qreal y) { return static_cast<int>(y / pageHeight); };
  // The foot of the first line of what follows the heading: a paragraph, or
  // the first cell of a table. A line that would cross the foot of a page
  // is laid out at the top of the next one, below where its block begins.
  const auto firstLineBottom = [layout](const QTextBlock& block) {
    const QRectF rect = layout->blockBoundingRect(block);
    const QTextLayout* lines = block.layout();
    if (lines == nullptr || lines->lineCount() == 0) return rect.bottom();
    const QTextLine first = lines->lineAt(0);
    return rect.top() + first.y() + first.height();
  };
  // A break moves what follows it: each heading is looked at once the ones
  // before it are placed.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0) continue;
    const QTextBlock next = block.next();
    if (!next.isValid()) continue;
    const qreal top = layout->blockBoundingRect(block).top();
    if (pageAt(firstLineBottom(next)) == pageAt(top)) continue;
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.setBlockFormat(format);
    // The change lays out the heading anew and leaves what follows it to be
    // laid out later, from the event loop: it is laid out now, for the next
    // headings to be judged, and the pages to be printed, where they fall.
    document.markContentsDirty(block.position(), document.characterCount() - block.position());
  }
}

void WriteProtocolPdf(const QString& path, const QString& title, const std::string& program,
                      const QString& html, const std::vector<ProtocolImage>& images) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) NotSaved(path, file);
  QPdfWriter writer(&file);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(kResolution);
  writer.setTitle(title);
  writer.setCreator(QString::fromStdString(program));
  QTextDocument document;
  document.setHtml(html);
  // The pictures are looked up as the document is laid out.
  for (const ProtocolImage& image : images) {
    document.addResource(QTextDocument::ImageResource, QUrl(image.name), image.image);
  }
  // The breaks are found on the document laid out as it is printed, so a
  // heading kept with its line here is kept so on paper.
  LayOutOnPages(document, writer);
  KeepHeadingsWithWhatFollows(document);
  PrintPages(document, writer);
  if (file.error() != QFileDevice::NoError) NotSaved(path, file);
}

}  // namespace zorit::ui
