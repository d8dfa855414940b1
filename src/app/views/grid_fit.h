#pragma once

#include "core/blocks/number_text.h"

#include <QColor>
#include <QFont>
#include <QStringList>

class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace tl7r::app {

// A cell or switch the user changed and the unit does not hold yet: bold on light yellow.
inline const QColor kEditedBackground{0xFF, 0xF3, 0xB0};
void markEdited(QTableWidgetItem& item, bool edited);
void markEdited(QWidget& control, bool edited);

// Room a cell's text needs beside the style's frame and padding.
inline constexpr int kCellPadding = 16;

// Both ends of what a number field takes, with every decimal it shows ("0,00", "655,35").
QStringList widestNumbers(const NumberRange& range, char separator);

// The width a cell needs for the widest of texts, bold as an edited cell shows it.
int cellWidth(const QFont& font, const QStringList& texts);

// Sizes a column to its heading and to the widest of texts.
void fitColumn(QTableWidget& table, int column, const QStringList& texts);

// The width a grid needs so that no column is cut: its row numbers, its columns, its frame
// and, when it scrolls, its scroll bar.
int gridWidth(const QTableWidget& table, const QString& widestRowNumber, bool scrolls);

} // namespace tl7r::app
