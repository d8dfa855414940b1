#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/instrumental_error.h"
#include "core/foundation/string_grid.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

class TSensorConstForm;

// The "Инструментальные погрешности" tab of the channel constants window: up to 42 rows of
// temperature and error of the selected channel, exchanged with the settings file, the unit
// (CMD62, CMD63, CMD64) and a text file. A cell that is no number is told under
// "ТЛ7Р::Ошибка" before anything is saved or sent.
class InstrumentalErrorTab {
public:
    static constexpr int kMostRows = instrumental_error::kMostRows;

    InstrumentalErrorTab(TSensorConstForm& form, const BlockServices& services);

    // Row 0 the headings; rows 1..N the table, column 0 their numbers.
    StringGrid tblInstrumentalError;
    // The spin edit "Количество строк в таблице": 1..42, the grid's data rows (0 rows show
    // as 1: the spin edit cannot show 0).
    int IstrumentalErrorTableRowCount = 1;
    int rowCount() const { return tblInstrumentalError.rowCount() - 1; }

    // Handlers
    void btnInstrumentalErrorTableWriteToBOClick();
    void btnInstrumentalErrorTableReadFromBOClick();
    void btnInstrumentalErrorTableCheckSignClick();
    void btnInstrumentalErrorTableLoadFromTXTClick();
    void btnInstrumentalErrorTableSaveToTXTClick();
    // The spin edit moved to value.
    void IstrumentalErrorTableRowCountChange(int value);
    // Typing into the spin edit changes nothing: always false.
    bool IstrumentalErrorTableRowCountKeyPress(char) const { return false; }
    bool tblInstrumentalErrorKeyPress(char key) const;
    // A cell the user typed (column 1 temperature, 2 error; row from 1). A text the cell
    // does not hold as typed is refused under "ТЛ7Р::Ошибка" with the column, the text and
    // what it takes; the cell keeps its text and false is returned.
    bool enterCellText(int column, int row, const std::string& text);
    // A row dragged from one place to another: the rows between shift, the numbers stay
    // 1..N from the top.
    void tblInstrumentalErrorRowMoved(int from, int to);
    // What a cell of column 1 (temperature) or 2 (error) takes, for the view to size them.
    static NumberRange columnRange(int column);
    // Cells typed, rows added, moved or dropped, a text file loaded: not in the unit yet.
    bool hasUnwrittenEdits() const { return rowsDropped_ || tblInstrumentalError.anyEdited(); }

    // Block methods; c is the channel index 0..7.
    // The 128-byte block; empty after an input error or for a table never written (the unit
    // takes no such table), whose box has been shown.
    std::vector<std::uint8_t> EncodeInstrumentalError();
    // Input error 1 (temperature) or 2 (error value), or 0.
    int CalcInstrumentalErrorSignature();
    void DecodeInstrumentalErrorAnswer(std::span<const std::uint8_t> table);
    bool LoadInstrumentalErrorFromSettings(std::uint8_t address, int c);
    bool SaveInstrumentalErrorToSettings(std::uint8_t address, int c);
    bool LoadInstrumentalErrorFromTxt(const std::string& file, std::size_t* linesLeftOut = nullptr);
    bool SaveInstrumentalErrorToTxt(const std::string& file);
    int InstrumentalErrorSignature() const { return pattern_.signature(); }

    // "instrumental_error_table_krt_1_channel_3.txt"
    std::string proposedFileName() const;

private:
    void run(const std::function<void()>& handler);
    std::uint8_t address() const;
    char separator() const;
    BlockId shown() const;
    void showInputError(instrumental_error::InputError error);
    std::optional<std::vector<std::uint8_t>> regionFromAnswer(const Answer& answer);
    void setRows(int rows);
    instrumental_error::Encoded encode() const;

    TSensorConstForm& form_;
    BlockPattern pattern_;
    // The count byte the grid stands for while it shows no rows: the one held by a table never
    // written (instrumental_error.h), so that its signature and a save keep that byte; 0 for
    // a table emptied.
    std::uint8_t emptyCount_ = 0;
    // Rows taken off the end, which leave no cell to mark.
    bool rowsDropped_ = false;
    void clearEdits();
};

} // namespace tl7r
