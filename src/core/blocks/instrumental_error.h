#pragma once

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/foundation/string_grid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A channel's instrumental error table: up to 42 rows of a temperature in whole degrees
// (8-bit two's complement) and an error in hundredths of a pF (16 bits, high byte first),
// behind a row count byte, then 0xFF to the end of its 128-byte block.
//
// A table never written. The unit's memory may hold any count byte; one above 42 (0xFF in an
// erased block, or 43..254) stands for an empty table. The dialog, the settings file, the
// command-line tool and the image comparison all take such a block by the rule below, so that
// none of them tells the unit's table apart from the file's where the bytes are the same:
// - shown: no rows;
// - signed: the signature runs over the first 1 + 3·rows bytes as they are held, that is the
//   count byte alone, as it stands. The unit signs the bytes it holds, so for an erased table
//   it answers the CRC of FF; taking 00 instead would call an erased unit and an erased file
//   different, and a unit that held 00 (an empty table written) the same as an erased file.
//   Signing the held byte proves what the unit really holds;
// - stored: the count byte is kept as it came and the rest of the block is 0xFF, so reading an
//   erased block and saving it leaves the file byte for byte as it was;
// - written: never. The unit refuses a count above 42, and a count of 0 would put other bytes
//   into the unit than the file holds (the next signature check would then disagree). Both the
//   dialog and `write-block` refuse with kCannotWriteNeverWritten and send nothing; a table
//   with rows, or one emptied on purpose (count 0), goes out as usual.
namespace tl7r::instrumental_error {

inline constexpr int kMostRows = 42;
inline constexpr std::size_t kRowSize = 3;
inline constexpr std::size_t kBlockSize = 128;

inline constexpr const char* kTemperatureHeading = "Температура, град. С";
inline constexpr const char* kErrorHeading = "Погрешность, пФ";
inline constexpr const char* kInputErrorCaption = "ТЛ7Р::Ошибка";
inline constexpr const char* kBadTemperature =
    "В качестве значений температуры принимаются только целые значения от -127 до +128";
inline constexpr const char* kBadError =
    "Поле \"Погрешность\" значение должно иметь цифровой формат";
inline constexpr const char* kCannotWriteNeverWritten =
    "Таблица инструментальных погрешностей канала ни разу не записывалась и не содержит строк. "
    "БО принимает таблицу от 0 до 42 строк: задайте строки таблицы, чтобы записать её.";

// The count byte of a table never written: above 42.
bool NeverWritten(std::uint8_t count);
// The number of rows a stored count stands for.
int RowCount(std::uint8_t count);
// The bytes the signature runs over and CMD62 carries, from the front of a block or a
// table: the count byte as held and its rows; 0 for no bytes at all.
std::size_t TableSize(std::span<const std::uint8_t> block);
// Whether the unit takes the block's table in a write.
bool Writable(std::span<const std::uint8_t> block);

// What the cells take as typed: a temperature that reads back as typed (one signed byte) and
// an error in hundredths of a pF.
inline constexpr NumberRange kTypedTemperature{-128, 127, 0};
inline constexpr NumberRange kTypedError{0, 65535, 2};

// The grid of the tab: the heading row and no data rows.
StringGrid MakeGrid();

enum class InputError { None = 0, Temperature = 1, Error = 2 };

struct Encoded {
    // The 128-byte block: the count, the rows, 0xFF after them. Empty after an input error.
    std::vector<std::uint8_t> block;
    InputError error = InputError::None;
    // Count byte and rows: what the signature and CMD62 carry.
    std::size_t tableBytes() const { return TableSize(block); }
};

// The grid's data rows (1..rowCount-1) as a block; the first bad cell stops it. A grid
// without rows is stored with emptyCount: 0 for a table emptied, the held count byte for a
// table never written (any other value is taken as 0).
Encoded Encode(const StringGrid& grid, char separator, std::uint8_t emptyCount = 0);

// Shows a table (count byte, then rows) in the grid, one data row per table row. Rows the
// bytes do not hold are not shown.
void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator);

// The error in its shortest form with every hundredth the block holds, as the text file
// carries it, so that it reads back as the same bytes (1234 → "12.34", 150 → "1.5").
std::string ErrorText(std::uint16_t hundredths, char separator);
// As the error cell shows it, both decimals always, so the column lines up (150 → "1.50").
std::string ErrorCellText(std::uint16_t hundredths, char separator);

// One line per data row: the temperature, a TAB, the error in its shortest form.
std::vector<std::string> TextLines(const StringGrid& grid, char separator);

struct TextTable {
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t linesLeftOut = 0;
};

// One row per line (table_text.h), at most 42: a temperature (an integer, -128..127) and an
// error in pF (0..655.35); the first line that is not refuses the file. An empty file is a
// table of no rows.
TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines, char separator);

// The region a read answer's table (count byte onward) is stored as, its count byte kept;
// nothing when the answer ends inside its own rows.
std::vector<std::uint8_t> RegionOfTable(std::span<const std::uint8_t> table);

} // namespace tl7r::instrumental_error
