#pragma once

#include <QStyledItemDelegate>

namespace tl7r::app {

// A cell of the live views as the style draws it, its text laid out once. The style lays a
// cell's text out to place it, again to see whether it must be cut short and again to draw
// it; the live tables repaint a row a record and the line monitor a row a frame. A text too
// long for its cell ends in "…" after the last whole character that fits, as the style cuts
// it. Cells with a picture, a check box or the focus frame are left to the style.
class TextCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace tl7r::app
