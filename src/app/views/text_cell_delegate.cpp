#include "app/views/text_cell_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace tl7r::app {
namespace {

constexpr QChar kEllipsis(0x2026);

QPalette::ColorGroup colourGroup(const QStyleOptionViewItem& cell) {
    if (!cell.state.testFlag(QStyle::State_Enabled)) {
        return QPalette::Disabled;
    }
    return cell.state.testFlag(QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

// The text of one line, cut before the first character that does not fit beside the
// ellipsis; the ellipsis follows it.
void drawCut(QPainter* painter, const QTextLayout& layout, const QTextLine& line,
             const QRect& textRect, const QFont& font, QPointF at) {
    const QFontMetricsF metrics(font, painter->device());
    const qreal room = textRect.width() - metrics.horizontalAdvance(kEllipsis);
    int cursor = line.xToCursor(std::max<qreal>(room, 0), QTextLine::CursorOnCharacter);
    while (cursor > 0 && line.cursorToX(cursor) > room) {
        --cursor;
    }
    const qreal cut = cursor > 0 ? line.cursorToX(cursor) : 0;
    painter->save();
    painter->setClipRect(QRectF(at.x(), textRect.top(), cut, textRect.height()), Qt::IntersectClip);
    layout.draw(painter, at);
    painter->restore();
    painter->drawText(QPointF(at.x() + cut, at.y() + line.ascent()), QString(kEllipsis));
}

} // namespace

void TextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.features.testAnyFlags(QStyleOptionViewItem::HasDecoration |
                                   QStyleOptionViewItem::HasCheckIndicator) ||
        cell.state.testFlag(QStyle::State_HasFocus)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
    const QPalette::ColorGroup group = colourGroup(cell);
    const bool selected = cell.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setClipRect(cell.rect, Qt::IntersectClip);
    if (selected) {
        painter->fillRect(cell.rect, cell.palette.brush(group, QPalette::Highlight));
    } else if (cell.backgroundBrush.style() != Qt::NoBrush) {
        painter->fillRect(cell.rect, cell.backgroundBrush);
    }
    painter->setPen(
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    // The style's own margin, which the fitting of the columns counts on.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    const bool wraps = cell.features.testFlag(QStyleOptionViewItem::WrapText);

    QTextOption textOption;
    textOption.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::ManualWrap);
    textOption.setTextDirection(cell.direction);
    textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    QTextLayout layout(cell.text, cell.font, painter->device());
    layout.setTextOption(textOption);
    layout.beginLayout();
    qreal height = 0;
    qreal width = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    if (wraps && (height > textRect.height() || width > textRect.width())) {
        // Lines that do not fit their tall cell: the style cuts the last one shown.
        painter->restore();
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool cut =
        !wraps && lines == 1 && width > textRect.width() && cell.textElideMode != Qt::ElideNone;
    // Placed as the style places it: the lines span the text's width and align in it.
    const QSize size = QSizeF(textRect.width(), height).toSize();
    const QRect aligned =
        QStyle::alignedRect(cell.direction, cell.displayAlignment, size, textRect);
    // The lines were laid out across the whole width and align themselves in it.
    const QPointF at(textRect.left(), aligned.top());
    if (!cut) {
        layout.draw(painter, at);
    } else if (cell.textElideMode == Qt::ElideRight && cell.direction == Qt::LeftToRight &&
               (QStyle::visualAlignment(cell.direction, cell.displayAlignment) &
                Qt::AlignHorizontal_Mask) == Qt::AlignLeft) {
        drawCut(painter, layout, layout.lineAt(0), textRect, cell.font, at);
    } else {
        // Cut elsewhere than at the end: as the style does it.
        painter->drawText(textRect, static_cast<int>(cell.displayAlignment),
                          QFontMetrics(cell.font, painter->device())
                              .elidedText(cell.text, cell.textElideMode, textRect.width()));
    }
    painter->restore();
}

} // namespace tl7r::app
