#include "app/views/text_cell_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

namespace tl7r::app {
namespace {

bool dark(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           qGray(image.pixel(x, y)) < 100;
}

// Every dark pixel of one has a dark pixel of the other at most a pixel away.
bool sameInk(const QImage& a, const QImage& b) {
    const auto covered = [](const QImage& from, const QImage& in) {
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                if (!dark(from, x, y)) {
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        near = dark(in, x + dx, y + dy);
                    }
                }
                if (!near) {
                    return false;
                }
            }
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

// The cells of the live views drawn by the text delegate look as the style draws them: the
// same pixels for texts that fit, aligned any way, selected, wrapped in tall cells, and a
// text too long for its cell cut after the same characters and ending in "…".
TEST(TextCellDelegateTest, DrawsTheCellsAsTheStyleDoes) {
    QStandardItemModel model(3, 4);
    const QString texts[3][4] = {
        {QStringLiteral("Канал 1"), QStringLiteral("16:07:27"), QStringLiteral("775.5"),
         QStringLiteral(":0134080007000000000000000002F2000000000000001FEF00000000")},
        {QStringLiteral("-"), QStringLiteral("Авар. максимум"), QStringLiteral("12956"),
         QStringLiteral("CMD52 измерения")},
        {QStringLiteral("Нет сигнала (7)"), QStringLiteral("0.100"), QStringLiteral("x"),
         QString()},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            auto* item = new QStandardItem(texts[row][column]);
            if (column == 2) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else if (row == 1) {
                item->setTextAlignment(Qt::AlignCenter);
            }
            if (row == 2 && column == 1) {
                item->setForeground(QColor(255, 0, 6));
                item->setBackground(QColor(0xFF, 0xFB, 0xF0));
            }
            model.setItem(row, column, item);
        }
    }
    QTableView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.verticalHeader()->setDefaultSectionSize(44); // "Авар. максимум" takes two lines
    view.horizontalHeader()->setDefaultSectionSize(90);
    view.resize(420, 200);
    view.selectionModel()->select(model.index(2, 2), QItemSelectionModel::Select);
    view.show();
    const auto picture = [&view](QAbstractItemDelegate* delegate) {
        view.setItemDelegate(delegate);
        return view.viewport()->grab().toImage();
    };
    QStyledItemDelegate style;
    TextCellDelegate ours;
    // Wrapped, as in the system table; then each on one line, cut where too long, as in the
    // frame log.
    for (const bool wraps : {true, false}) {
        view.setWordWrap(wraps);
        const QImage expected = picture(&style);
        const QImage drawn = picture(&ours);
        ASSERT_EQ(drawn.size(), expected.size());
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                const QRect cell = view.visualRect(model.index(row, column));
                const bool cut = !wraps && view.fontMetrics().horizontalAdvance(
                                               texts[row][column]) > cell.width() - 6;
                if (cut) {
                    // The same characters kept and the ellipsis in the same place; glyphs
                    // placed by the fraction of a pixel may shade their edges otherwise.
                    EXPECT_TRUE(sameInk(drawn.copy(cell), expected.copy(cell)))
                        << texts[row][column].toStdString();
                } else {
                    EXPECT_EQ(drawn.copy(cell), expected.copy(cell))
                        << texts[row][column].toStdString() << (wraps ? ", wrapped" : "");
                }
            }
        }
    }
    view.setItemDelegate(nullptr);
}

} // namespace
} // namespace tl7r::app
