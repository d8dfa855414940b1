/*
 * Stores the cells, sizes and edit marks of a table and pads numbers for display. Padding happens
 * when displayText is asked, so the stored text stays as it was set. None of these methods raises
 * a signal; the caller notifies once its whole operation is done. A column or row outside the grid
 * throws std::out_of_range.
 */
#include "core/foundation/string_grid.h"

namespace tl7r {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string PadDecimals(const std::string& text, int decimals, char separator) {
    std::size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    const std::size_t wholeStart = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    // No digit after the optional minus, as in "-" or "abc": not a number, so it comes back
    // unchanged.
    if (at == wholeStart) {
        return text;
    }
    if (at == text.size()) {
        return decimals > 0
                   ? text + separator + std::string(static_cast<std::size_t>(decimals), '0')
                   : text;
    }
    if (text[at] != ',' && text[at] != '.') {
        return text;
    }
    const std::size_t fractionStart = ++at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    const std::size_t digits = at - fractionStart;
    // Trailing characters or a bare separator, as in "1,5 m" or "12,", also leave the text alone.
    if (at != text.size() || digits == 0) {
        return text;
    }
    const auto wanted = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
    // With decimals 3, "1.5" has one digit and gains two zeros: "1.500". Its own point stays; the
    // separator argument serves whole numbers only.
    return digits >= wanted ? text : text + std::string(wanted - digits, '0');
}

// A decimals entry of -1 means no padding. The widths must be filled before setRowCount, which
// takes the column count from them.
StringGrid::StringGrid(int columns, int rows)
    : columnWidths_(static_cast<std::size_t>(columns), kDefaultColumnWidth),
      decimals_(static_cast<std::size_t>(columns), -1) {
    setRowCount(rows);
}

void StringGrid::setColumnDecimals(int column, int decimals, char separator) {
    decimals_.at(static_cast<std::size_t>(column)) = decimals;
    // One separator serves the whole grid, so the last call decides it for every padded column.
    separator_ = separator;
}

std::string StringGrid::displayText(int column, int row) const {
    const int decimals = columnDecimals(column);
    const std::string& value = text(column, row);
    return row == 0 || decimals < 0 ? value : PadDecimals(value, decimals, separator_);
}

void StringGrid::setRowCount(int rows) {
    const auto count = static_cast<std::size_t>(rows < 0 ? 0 : rows);
    // Rows that remain keep their texts, colours and edit marks; a negative count empties the
    // grid.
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
    // The mark compares with the current text, not the loaded one: typing 5 over 4 and then 4
    // again leaves the cell edited.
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
