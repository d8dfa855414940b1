/*
 * Shows unsaved edits in bold on a tinted background, and computes column and grid widths from
 * text measured in bold. A column is fitted from sample texts first; the grid's width is then
 * summed from the columns as they stand, so gridWidth belongs after the last fitColumn.
 */
#include "app/views/grid_fit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace tl7r::app {

void markEdited(QTableWidgetItem& item, bool edited) {
    QFont font = item.font();
    font.setBold(edited);
    item.setFont(font);
    item.setBackground(edited ? QBrush(kEditedBackground) : QBrush());
}

void markEdited(QWidget& control, bool edited) {
    QFont font = control.font();
    font.setBold(edited);
    control.setFont(font);
    // A fresh palette sets no colours, so clearing the mark lets the control inherit its
    // surroundings' colours again.
    QPalette palette;
    if (edited) {
        palette.setColor(QPalette::Window, kEditedBackground);
    }
    control.setPalette(palette);
    control.setAutoFillBackground(edited);
}

QStringList widestNumbers(const NumberRange& range, char separator) {
    return {QString::fromStdString(FixedText(range.low, range, separator)),
            QString::fromStdString(FixedText(range.high, range, separator))};
}

int cellWidth(const QFont& font, const QStringList& texts) {
    // Measured in bold so that marking a cell edited later doesn't cut its text; an empty list
    // yields the padding alone, 16.
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest + kCellPadding;
}

void fitColumn(QTableWidget& table, int column, const QStringList& texts) {
    QHeaderView& header = *table.horizontalHeader();
    // With texts needing 60 and a heading needing 85 the column gets 85; a hidden heading claims
    // nothing.
    const int width = std::max(cellWidth(table.font(), texts),
                               header.isHidden() ? 0 : header.sectionSizeHint(column));
    table.setColumnWidth(column, width);
}

int gridWidth(const QTableWidget& table, const QString& widestRowNumber, bool scrolls) {
    int width = 2 * table.frameWidth();
    const QHeaderView& rows = *table.verticalHeader();
    if (!rows.isHidden()) {
        width += std::max(rows.sizeHint().width(),
                          rows.fontMetrics().horizontalAdvance(widestRowNumber) + kCellPadding);
    }
    for (int column = 0; column < table.columnCount(); ++column) {
        width += table.columnWidth(column);
    }
    // A vertical scroll bar takes its room from the columns, so its thickness is added.
    if (scrolls) {
        width += table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    }
    return width;
}

} // namespace tl7r::app
