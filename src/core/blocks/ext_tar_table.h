#pragma once

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/foundation/string_grid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A channel's extended table (humidity correction) as its tab holds it: a grid of 352 rows
// of measured and corrected humidity in percent with two decimals, row 0 the headings and
// column 0 the row numbers. Stored as hundredths of a percent.
namespace tl7r::ext_table {

inline constexpr int kRows = 352;
inline constexpr const char* kHumidityHeading = "Влажность, %";
inline constexpr const char* kCorrectedHeading = "Корр. влажность, %";

// What a cell takes: hundredths of a percent in 16 bits.
inline constexpr NumberRange kTypedPercent{0, 0xFFFF, 2};

StringGrid MakeGrid();

// A typed percentage as stored: times 100 through single precision, truncated, its low 16
// bits (12.34 → 1234, 0.29 → 29, 12.345 → 1234, -1 → 65436). A text that is no number in
// the user's format throws ConversionError.
std::uint16_t Hundredths(const std::string& text, char separator);
// A stored number in its shortest form, as the text file and the configuration document
// carry it: 1234 → "12.34", 1000 → "10".
std::string PercentText(std::uint16_t hundredths, char separator);
// As a cell shows it, both decimals always: 1000 → "10.00".
std::string CellText(std::uint16_t hundredths, char separator);

// The 1408 bytes of the grid's table; throws ConversionError for a cell that is no number.
std::vector<std::uint8_t> Encode(const StringGrid& grid, char separator);
void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator);

// The text file: the rows' numbers in their shortest form (the cells show every decimal), up
// to the first humidity that repeats the one before it, then "-".
std::vector<std::string> TextLines(const StringGrid& grid, char separator);

struct TextTable {
    // Rows 1..352 as shown; the rows after the last point repeat it.
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t linesLeftOut = 0;
};

// The point lines up to the "-" line (table_text.h), comma or point as decimal separator,
// shown with the user's separator. Every line is two percentages that fit 0..655.35; the
// first that is not refuses the file.
TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines, char separator);

} // namespace tl7r::ext_table
