#include "core/foundation/string_grid.h"

namespace tl7r {

StringGrid::StringGrid(int columns, int rows)
    : columnWidths_(static_cast<std::size_t>(columns), kDefaultColumnWidth) {
    setRowCount(rows);
}

void StringGrid::setRowCount(int rows) {
    const auto count = static_cast<std::size_t>(rows < 0 ? 0 : rows);
    rows_.resize(count, std::vector<GridCell>(columnWidths_.size()));
    rowHeights_.resize(count, kDefaultRowHeight);
}

const GridCell& StringGrid::cell(int column, int row) const {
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

void StringGrid::editText(int column, int row, std::string text) {
    GridCell& target = cell(column, row);
    if (target.text != text) {
        target.text = std::move(text);
        target.edited = true;
    }
}

bool StringGrid::anyEdited() const {
    for (const auto& row : rows_) {
        for (const GridCell& each : row) {
            if (each.edited) {
                return true;
            }
        }
    }
    return false;
}

void StringGrid::clearEdited() {
    for (auto& row : rows_) {
        for (GridCell& each : row) {
            each.edited = false;
        }
    }
}

} // namespace tl7r
