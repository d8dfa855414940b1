#pragma once

#include "core/foundation/string_grid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A channel's instrumental error table: up to 42 rows of a temperature in whole degrees
// (8-bit two's complement) and an error in hundredths of a pF (16 bits, high byte first),
// behind a row count byte. A count above 42, as in a block never written, is an empty table.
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

// The grid of the tab: the heading row and no data rows.
StringGrid MakeGrid();

enum class InputError { None = 0, Temperature = 1, Error = 2 };

struct Encoded {
    // The 128-byte block: the count, the rows, 0xFF after them. Empty after an input error.
    std::vector<std::uint8_t> block;
    InputError error = InputError::None;
    // Count byte and rows: what the signature and CMD62 carry.
    std::size_t tableBytes() const { return block.empty() ? 0 : 1 + kRowSize * block[0]; }
};

// The grid's data rows (1..rowCount-1) as a block; the first bad cell stops it.
Encoded Encode(const StringGrid& grid, char separator);

// The number of rows a stored count stands for.
int RowCount(std::uint8_t count);

// Shows a table (count byte, then rows) in the grid, one data row per table row. Rows the
// bytes do not hold are not shown.
void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator);

// The error cell as shown: three significant digits (1234 → "12.3", 65486 → "655").
std::string ErrorText(std::uint16_t hundredths, char separator);

// One line per data row: the two cells as shown, a TAB between.
std::vector<std::string> TextLines(const StringGrid& grid);

struct TextTable {
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t linesLeftOut = 0;
};

// One row per line, at most 42; a line that does not read keeps what the line before it
// gave (zeros before the first).
TextTable FromTextLines(const std::vector<std::string>& lines, char separator);

// The region a read answer's table (count byte onward) is stored as; nothing when the
// answer ends inside its own rows.
std::vector<std::uint8_t> RegionOfTable(std::span<const std::uint8_t> table);

} // namespace tl7r::instrumental_error
