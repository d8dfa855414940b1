#pragma once

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/foundation/string_grid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A channel's calibration table as its dialog holds it: a grid of 352 rows of level in mm
// (column 1) and volume (column 2), row 0 the headings and column 0 the row numbers. The
// volume unit is a check box: tens of litres (scale code 100) or litres (1000). Entry 1 has
// no level of its own; its level field carries the scale code.
namespace tl7r::tar_table {

inline constexpr int kRows = 352;
inline constexpr std::uint16_t kTensOfLitres = 100;
inline constexpr std::uint16_t kLitres = 1000;

// What a level or volume cell takes: a whole number in 16 bits.
inline constexpr NumberRange kTypedWord{0, 0xFFFF, 0};

inline constexpr const char* kLevelHeading = "Уровень, мм";
inline constexpr const char* kLitresHeading = "Объем, л";
// As a load from the settings file or the unit writes it, with a Latin x.
inline constexpr const char* kTensHeading = "Объем, x10л";
// As a click on the check box writes it, with a Cyrillic х.
inline constexpr const char* kTensClickedHeading = "Объем, х10л";

// The grid of the dialog: numbered rows, the level heading, no volume heading yet.
StringGrid MakeGrid();

// The 1408 bytes of the grid's table; every level and volume keeps its low 16 bits. A cell
// that is no integer throws ConversionError.
std::vector<std::uint8_t> Encode(const StringGrid& grid, bool tensOfLitres);

// Shows a stored table. Its unit: true for tens of litres, false for litres, nothing for a
// scale code that is neither (the check box then stays as it is).
std::optional<bool> Decode(std::span<const std::uint8_t> table, StringGrid& grid);

// The text file: the largest point (row 352), the points up to the first level that repeats
// the one before it, "-". Volumes in cubic metres with the user's decimal separator. A cell
// that is no integer throws ConversionError.
std::vector<std::string> TextLines(const StringGrid& grid, bool tensOfLitres, char separator);

struct TextTable {
    bool tensOfLitres = false;
    // Rows 1..352 as the grid takes them; the rows after the last point repeat it.
    std::vector<std::pair<std::string, std::string>> rows;
    // Point lines beyond the 352 the grid holds.
    std::size_t linesLeftOut = 0;
};

// Reads the lines of a text file (table_text.h): the first line decides the unit (a volume
// above 65.5 m3 means tens of litres), the point lines follow up to the "-" line, comma or
// point as decimal separator. Every line is a level (an integer, 0..65535) and a volume in
// m3 whose litres or tens of litres fit 0..65535; the first that is not refuses the file.
TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines);

} // namespace tl7r::tar_table
