/*
 * Converts the calibration grid to and from its stored bytes and the lines of a text file. No
 * state is kept between calls: the volume unit comes in as a flag, or goes back to the caller, who
 * must keep it with the grid. In bytes the unit travels as the scale code in entry 1; in text it
 * is inferred from the first line's volume. Rows count from 1 and entries from 0, so row r is
 * entry r - 1.
 */
#include "core/blocks/tar_table.h"

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/blocks/table_transfer.h"
#include "core/foundation/conversions.h"

#include <cmath>

namespace tl7r::tar_table {
namespace {

namespace tp = table_pages;

constexpr int kLevelColumn = 1;
constexpr int kVolumeColumn = 2;
// The largest volume a table in litres can hold, in cubic metres; above it the file was
// written from a table in tens of litres.
constexpr double kLargestLitresTable = 65.5;
constexpr int kFileDigits = 8;
// The largest level or volume a 16-bit field holds.
constexpr int kLargestStored = 0xFFFF;
constexpr const char* kEndMarker = "-";

// Goes through unsigned so that negative values wrap predictably: 65536 becomes 0 and -1 becomes
// 65535.
std::uint16_t low16(int value) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFU);
}

} // namespace

StringGrid MakeGrid() {
    StringGrid grid(3, kRows + 1);
    grid.setText(kLevelColumn, 0, kLevelHeading);
    for (int row = 1; row <= kRows; ++row) {
        grid.setText(0, row, std::to_string(row));
    }
    return grid;
}

std::vector<std::uint8_t> Encode(const StringGrid& grid, bool tensOfLitres) {
    std::vector<std::uint8_t> table(tp::kTableSize);
    for (int row = 1; row <= kRows; ++row) {
        // Row 1's level is parsed too, although the scale code takes its place, so text that is no
        // integer throws there as well.
        const int level = StrToInt(grid.text(kLevelColumn, row));
        const int volume = StrToInt(grid.text(kVolumeColumn, row));
        const std::uint16_t first =
            row == 1 ? (tensOfLitres ? kTensOfLitres : kLitres) : low16(level);
        tp::PutEntry(table, static_cast<std::size_t>(row - 1), {first, low16(volume)});
    }
    return table;
}

std::optional<bool> Decode(std::span<const std::uint8_t> table, StringGrid& grid) {
    std::optional<bool> tens;
    const tp::Entry head = tp::EntryAt(table, 0);
    if (head.first == kTensOfLitres) {
        tens = true;
    } else if (head.first == kLitres) {
        tens = false;
    }
    for (int row = 1; row <= kRows; ++row) {
        const tp::Entry entry = tp::EntryAt(table, static_cast<std::size_t>(row - 1));
        // The level field of entry 1 holds the scale code, so a plain 0 is shown instead of 100 or
        // 1000.
        grid.setText(kLevelColumn, row, row == 1 ? "0" : std::to_string(entry.first));
        grid.setText(kVolumeColumn, row, std::to_string(entry.second));
    }
    return tens;
}

std::vector<std::string> TextLines(const StringGrid& grid, bool tensOfLitres, char separator) {
    // A double, so the division keeps its fraction: 1234 is written as 1.234 m3 in litres and as
    // 12.34 m3 in tens of litres.
    const double divisor = tensOfLitres ? kTensOfLitres : kLitres;
    const auto line = [&](int row) {
        const int level = StrToInt(grid.text(kLevelColumn, row));
        const int volume = StrToInt(grid.text(kVolumeColumn, row));
        return std::to_string(level) + "\t" + FloatText(volume / divisor, separator, kFileDigits);
    };
    // Row 352 holds the last point when the rows after it repeat it, so the largest volume leads
    // the file and FromTextLines can tell the unit from it.
    std::vector<std::string> lines{line(kRows)};
    for (int row = 1; row <= kRows; ++row) {
        // Levels 0, 10, 20, 20 give three point lines, as the repeated 20 marks the start of the
        // padding. The cells are compared as text, so "10" and "010" count as different levels.
        if (row > 1 && grid.text(kLevelColumn, row) == grid.text(kLevelColumn, row - 1)) {
            break;
        }
        lines.push_back(line(row));
    }
    lines.emplace_back(kEndMarker);
    return lines;
}

TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines) {
    const TextField levelField{"Уровень, мм", true};
    const TextField volumeField{"Объем, м³", false};
    TextLoad<TextTable> load;
    const auto data = ReadDataLines(lines, kEndMarker, levelField, volumeField, load.fault);
    if (!data) {
        return load;
    }
    TextTable table;
    // Decided once from the first line and applied to all points: 70 m3 there selects tens of
    // litres, and a later 12.5 m3 becomes 1250.
    table.tensOfLitres = data->front().second > kLargestLitresTable;
    const double factor = table.tensOfLitres ? kTensOfLitres : kLitres;
    const std::string largestVolume = table.tensOfLitres ? "655.35" : "65.535";
    for (std::size_t i = 0; i < data->size(); ++i) {
        const DataLine& point = (*data)[i];
        // Through single precision, as the unit's own tools round: 0.29 m3 is 29.
        const double volume =
            std::trunc(static_cast<double>(static_cast<float>(factor * point.second)));
        // The limits are checked before any line is skipped, so the leading line and lines beyond
        // the grid can refuse the file too.
        if (point.first < 0 || point.first > kLargestStored) {
            load.fault = OutOfRangeFault(point, levelField, "0", std::to_string(kLargestStored));
            return load;
        }
        if (point.second < 0 || volume > kLargestStored) {
            load.fault = OutOfRangeFault(point, volumeField, "0", largestVolume);
            return load;
        }
        // The first line only names the largest point; the grid starts with the second.
        if (i == 0) {
            continue;
        }
        if (table.rows.size() == static_cast<std::size_t>(kRows)) {
            ++table.linesLeftOut;
            continue;
        }
        table.rows.emplace_back(FloatText(point.first, '.', 15), FloatText(volume, '.', 15));
    }
    if (table.rows.empty()) {
        load.fault = TextFault{0, {}, "в файле нет точек таблицы, только наибольшая"};
        return load;
    }
    // Fills the grid to its fixed 352 rows: with three points, rows 4 to 352 repeat row 3.
    // TextLines relies on this repeat to find the end.
    while (table.rows.size() < static_cast<std::size_t>(kRows)) {
        table.rows.push_back(table.rows.back());
    }
    load.table = std::move(table);
    return load;
}

} // namespace tl7r::tar_table
