/*
 * Turns a report into pages. buildDocument fills a QTextDocument with the title, the header lines
 * and a captioned table for each section; paintReport lays it out at a fixed 300 dpi and paints it
 * page by page on the given device; writeReportPdf points that at an A4 PDF file. The document is
 * written front to back through one cursor, so a helper that inserts a table must leave the cursor
 * after it for the next one.
 */
#include "app/platform/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

namespace tl7r::app {

namespace {

// The system's sans font carries Cyrillic on every machine we ship to; DejaVu where it exists.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr qreal kBodyPoints = 9.0;
constexpr qreal kTitlePoints = 15.0;
constexpr qreal kCaptionPoints = 11.0;
// Room under the text for the page number line, in points.
constexpr qreal kFooterPoints = 24.0;
constexpr qreal kLayoutDpi = 300.0;
// From points to 96 dpi pixels: 12 points become 16 pixels.
constexpr qreal kLayoutPixelsPerPoint = 96.0 / 72.0;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QTextCharFormat textFormat(qreal points, bool bold) {
    QTextCharFormat format;
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    format.setFont(font);
    // Black on white only: a report is read on paper from a monochrome printer as often as not.
    format.setForeground(Qt::black);
    return format;
}

// Lengths are given in points; the layout takes margins, borders and padding in pixels of a
// 96 dpi screen and scales them to the device itself.
QTextBlockFormat paragraph(qreal spaceBefore, qreal spaceAfter) {
    QTextBlockFormat format;
    format.setTopMargin(spaceBefore * kLayoutPixelsPerPoint);
    format.setBottomMargin(spaceAfter * kLayoutPixelsPerPoint);
    return format;
}

// A new QTextDocument already holds one empty block. With first set, that block is reused, since
// inserting another would leave a blank line above the text.
void insertParagraph(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                     const QTextBlockFormat& block, bool first = false) {
    if (first) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(format);
    } else {
        cursor.insertBlock(block, format);
    }
    cursor.insertText(text, format);
}

// Sets the lines as a borderless table of caption and value, so the values line up in one column.
// With no lines it stops early, because insertTable gives no table for zero rows.
void insertHeader(QTextCursor& cursor, const ReportHeader& header) {
    const auto lines = reportHeaderLines(header);
    if (lines.empty()) {
        return;
    }
    QTextTableFormat format;
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setCellPadding(2 * kLayoutPixelsPerPoint);
    format.setCellSpacing(0);
    QTextTable* table = cursor.insertTable(static_cast<int>(lines.size()), 2, format);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const auto& [caption, value] = lines[static_cast<std::size_t>(row)];
        QTextCursor cell = table->cellAt(row, 0).firstCursorPosition();
        cell.insertText(q(caption) + QStringLiteral(":"), textFormat(kBodyPoints, true));
        cell = table->cellAt(row, 1).firstCursorPosition();
        cell.insertText(q(value), textFormat(kBodyPoints, false));
    }
    // insertTable leaves the cursor in the first cell; without this move whatever comes next would
    // be written inside the table.
    cursor.movePosition(QTextCursor::End);
}

// Row 0 holds the column headers, so a section without rows still shows them; a table without
// columns is left out altogether.
void insertTable(QTextCursor& cursor, const ReportTable& source) {
    const int columns = static_cast<int>(source.columns.size());
    if (columns == 0) {
        return;
    }
    QTextTableFormat format;
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(Qt::black);
    format.setBorder(0.5 * kLayoutPixelsPerPoint);
    format.setCellPadding(3 * kLayoutPixelsPerPoint);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // A table that runs over a page starts the next page with its column headers again.
    format.setHeaderRowCount(1);
    const int rows = 1 + static_cast<int>(source.rows.size());
    QTextTable* table = cursor.insertTable(rows, columns, format);

    const auto alignment = [&](int column) {
        return source.columns[static_cast<std::size_t>(column)].align == ColumnAlign::Right
                   ? Qt::AlignRight
                   : Qt::AlignLeft;
    };
    // Changes the alignment alone and keeps the rest of the cell's block format. Headers go
    // through here too, so they line up with the values below them.
    const auto put = [&](int row, int column, const QString& text, bool bold) {
        QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
        QTextBlockFormat block = cell.blockFormat();
        block.setAlignment(alignment(column));
        cell.setBlockFormat(block);
        cell.insertText(text, textFormat(kBodyPoints, bold));
    };
    for (int column = 0; column < columns; ++column) {
        put(0, column, q(source.columns[static_cast<std::size_t>(column)].header), true);
        // Shaded, and bold as well, so the header row still stands out where grey prints white.
        QTextTableCellFormat shade;
        shade.setBackground(QColor(0xE0, 0xE0, 0xE0));
        table->cellAt(0, column).setFormat(shade);
    }
    for (std::size_t row = 0; row < source.rows.size(); ++row) {
        // Source row 0 goes to table row 1, below the headers. The cells are indexed unchecked, so
        // cellsOfRow has to give one for each column.
        const auto cells = cellsOfRow(source, row);
        for (int column = 0; column < columns; ++column) {
            put(static_cast<int>(row) + 1, column, q(cells[static_cast<std::size_t>(column)]),
                false);
        }
    }
    cursor.movePosition(QTextCursor::End);
}

std::unique_ptr<QTextDocument> buildDocument(const ReportDocument& document) {
    auto text = std::make_unique<QTextDocument>();
    QFont font(kFontFamily);
    font.setPointSizeF(kBodyPoints);
    text->setDefaultFont(font);
    // The device's page layout already supplies the margins; Qt's default document margin would be
    // added to them.
    text->setDocumentMargin(0);
    QTextCursor cursor(text.get());

    QTextBlockFormat title = paragraph(0, 8);
    title.setAlignment(Qt::AlignHCenter);
    insertParagraph(cursor, q(document.title), textFormat(kTitlePoints, true), title, true);
    // A plain block ends the large centred title format before the header table is inserted.
    cursor.insertBlock(paragraph(0, 6), textFormat(kBodyPoints, false));
    insertHeader(cursor, document.header);

    for (const ReportSection& section : document.sections) {
        QTextBlockFormat caption = paragraph(12, 4);
        insertParagraph(cursor, q(section.caption), textFormat(kCaptionPoints, true), caption);
        cursor.insertBlock(paragraph(0, 0), textFormat(kBodyPoints, false));
        insertTable(cursor, section.table);
        if (section.signature) {
            insertParagraph(cursor, q(signatureLine(*section.signature)),
                            textFormat(kBodyPoints, false), paragraph(3, 0));
        }
    }
    return text;
}

} // namespace

int paintReport(const ReportDocument& document, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return 0;
    }
    const auto text = buildDocument(document);
    // Laid out at one resolution whatever the device, so the PDF and a printed copy (a printer
    // at 600 or 1200 dpi) break their pages at the same rows; the painter scales to the device.
    QImage reference(1, 1, QImage::Format_ARGB32);
    // QImage keeps its resolution in dots per metre: 300 / 0.0254 rounds to 11811.
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    reference.setDotsPerMeterX(dotsPerMeter);
    reference.setDotsPerMeterY(dotsPerMeter);
    // The layout keeps this pointer, so the image has to live until the last page is painted.
    text->documentLayout()->setPaintDevice(&reference);
    // From layout dots to device dots: a 600 dpi printer gives 2, a 300 dpi device gives 1.
    const qreal scaleX = device.logicalDpiX() / kLayoutDpi;
    const qreal scaleY = device.logicalDpiY() / kLayoutDpi;

    // 24 points at 300 dpi are 100 layout dots.
    const qreal footer = kFooterPoints * kLayoutDpi / 72.0;
    // The device's size is brought back to layout dots and the footer strip taken off the bottom,
    // so the text breaks above the page number.
    const QSizeF page(device.width() / scaleX, device.height() / scaleY - footer);
    text->setPageSize(page);
    const int pages = text->pageCount();

    QFont footerFont(kFontFamily);
    footerFont.setPointSizeF(kBodyPoints);
    for (int index = 0; index < pages; ++index) {
        if (index > 0) {
            // begin() has already started the first page; asking for a new one there would leave a
            // blank sheet in front.
            device.newPage();
        }
        painter.save();
        painter.scale(scaleX, scaleY);
        // A second save, so the page's shift and clip can be dropped while the scale stays. Under
        // that clip the footer, which lies below the text area, would not show.
        painter.save();
        // The laid-out document is one tall strip. With pages 3000 dots high, index 2 covers 6000
        // to 9000, and the shift brings 6000 to the top of the device's page.
        const QRectF clip(0, index * page.height(), page.width(), page.height());
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        text->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(QFont(footerFont, &reference));
        painter.setPen(Qt::black);
        const QRectF footerRect(0, page.height(), page.width(), footer);
        painter.drawText(footerRect, Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("Страница %1 из %2").arg(index + 1).arg(pages));
        painter.restore();
    }
    painter.end();
    return pages;
}

PdfWriteResult writeReportPdf(const ReportDocument& document, const QString& path) {
    {
        // QPdfWriter says nothing of a file it cannot create; ask first, for a reason to give.
        QFile probe(path);
        // Opening for writing creates the file or empties it, so an earlier report at this path is
        // gone even if painting then fails. The enclosing block closes the probe before the writer
        // opens the same file.
        if (!probe.open(QIODevice::WriteOnly)) {
            return {false, 0, QStringLiteral("%1: %2").arg(path, probe.errorString())};
        }
    }
    QPdfWriter writer(path);
    writer.setTitle(q(document.title));
    writer.setCreator(QStringLiteral("tl7r"));
    // Equal to the layout resolution, so paintReport's scale is 1 for a PDF.
    writer.setResolution(300);
    // The left margin is 20 mm and the others 15 mm, which leaves 175 by 267 mm for the text and
    // the footer.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter));
    const int pages = paintReport(document, writer);
    if (pages == 0) {
        return {false, 0, QStringLiteral("%1: не удалось создать PDF").arg(path)};
    }
    return {true, pages, {}};
}

} // namespace tl7r::app
