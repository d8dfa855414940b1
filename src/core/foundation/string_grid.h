#pragma once

#include "core/util/signal.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tl7r {

// Text colours the tables use; the view turns them into the platform's colours.
enum class CellColour : std::uint8_t {
    WindowText,
    Green,  // 0x008000
    Violet, // 0xC83EAF
    Red,    // 0x0600FF
    ScrollBar,
};

struct GridCell {
    std::string text;
    CellColour colour = CellColour::WindowText;
    bool italic = false;
    bool sandClock = false;
    // Changed by the user since the table was last read, loaded or written whole.
    bool edited = false;
};

// text with at least `decimals` digits after its separator, zeros added; a whole number gets
// `separator` and the zeros. Texts that are not plain decimal numbers ("-", a status) and
// ones with more digits than that stay as they are: nothing a number said is dropped.
std::string PadDecimals(const std::string& text, int decimals, char separator);

// A table of text cells with column widths, row heights and one font size, the
// way the live tables are drawn; row 0 is the header row.
class StringGrid {
public:
    static constexpr int kDefaultColumnWidth = 64;
    static constexpr int kDefaultRowHeight = 24;

    StringGrid(int columns, int rows);

    int columnCount() const { return static_cast<int>(columnWidths_.size()); }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // New rows come empty; rows past the count are dropped.
    void setRowCount(int rows);
    void addRow() { setRowCount(rowCount() + 1); }

    const GridCell& cell(int column, int row) const;
    GridCell& cell(int column, int row);
    const std::string& text(int column, int row) const { return cell(column, row).text; }
    void setText(int column, int row, std::string text) {
        cell(column, row).text = std::move(text);
    }
    // A text the user gave (typed, loaded from a text file): the cell is marked edited when
    // the text changes, until clearEdited.
    void editText(int column, int row, std::string text);
    bool edited(int column, int row) const { return cell(column, row).edited; }
    void markEdited(int column, int row) { cell(column, row).edited = true; }
    bool anyEdited() const;
    // The table is what the unit or the settings file holds again.
    void clearEdited();
    // Empties every text of a row, leaving colours and pictures.
    void clearRowTexts(int row);

    // A column whose numbers show a fixed count of decimals, so that its values stand one
    // under the other and a value does not change its width as its last digit comes and
    // goes. The texts themselves stay as they came (the archive keeps those).
    void setColumnDecimals(int column, int decimals, char separator);
    int columnDecimals(int column) const { return decimals_.at(static_cast<std::size_t>(column)); }
    // A cell's text as a view shows it; a header keeps its own.
    std::string displayText(int column, int row) const;

    int columnWidth(int column) const { return columnWidths_.at(static_cast<std::size_t>(column)); }
    void setColumnWidth(int column, int width) {
        columnWidths_.at(static_cast<std::size_t>(column)) = width;
    }
    int rowHeight(int row) const { return rowHeights_.at(static_cast<std::size_t>(row)); }
    void setRowHeight(int row, int height);

    int fontSize() const { return fontSize_; }
    void setFontSize(int size) { fontSize_ = size; }
    // Row 0's own size; until one is set, the table's.
    int headerFontSize() const { return headerFontSize_ > 0 ? headerFontSize_ : fontSize_; }
    void setHeaderFontSize(int size) { headerFontSize_ = size; }

    // Told once per operation on the table, after it is done, so a view
    // repaints once however many cells changed.
    Signal<> changed;
    // Told instead of changed when an operation only set the texts of grid rows from..to (not
    // including), rows it may have added at the end among them: a view looks at those rows
    // alone, and a table that grows a row a second costs the same all day.
    Signal<int, int> rowsChanged;
    Signal<> geometryChanged;

private:
    std::vector<std::vector<GridCell>> rows_;
    std::vector<int> columnWidths_;
    std::vector<int> rowHeights_;
    std::vector<int> decimals_;
    char separator_ = ',';
    // 0: the desktop's UI font size.
    int fontSize_ = 0;
    int headerFontSize_ = 0;
};

} // namespace tl7r
