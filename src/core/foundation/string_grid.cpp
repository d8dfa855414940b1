/*
 * Stores the table's cells and keeps rows and row heights equal in number; nothing here notifies,
 * so whoever edits the grid raises its signals.
 */
#include "core/foundation/string_grid.h"

namespace tl7r {

StringGrid::StringGrid(int columns, int rows)
    : columnWidths_(static_cast<std::size_t>(columns), kDefaultColumnWidth) {
    // Must follow the column widths, whose count sets the cells per row.
    setRowCount(rows);
}

void StringGrid::setRowCount(int rows) {
    const auto count = static_cast<std::size_t>(rows < 0 ? 0 : rows);
    // Surviving rows keep their cells; a negative count empties the table.
    rows_.resize(count, std::vector<GridCell>(columnWidths_.size()));
    rowHeights_.resize(count, kDefaultRowHeight);
}

const GridCell& StringGrid::cell(int column, int row) const {
    // A negative index becomes a huge unsigned one, so at() throws for it too.
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

GridCell& StringGrid::cell(int column, int row) {
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

void StringGrid::clearRowTexts(int row) {
    for (auto& item : rows_.at(static_cast<std::size_t>(row))) {
        item.text.clear();
    }
}

void StringGrid::setRowHeight(int row, int height) {
    rowHeights_.at(static_cast<std::size_t>(row)) = height;
}

} // namespace tl7r
