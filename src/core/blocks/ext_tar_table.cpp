/*
 * Converts the humidity correction table between three forms: the grid of typed texts, the stored
 * binary table and the lines of a text file. The grid is the middle point: it is encoded to bytes,
 * filled from bytes and written out as lines, whereas lines read from a file become a separate
 * table of row texts. Grid rows count from 1 and stored entries from 0.
 */
#include "core/blocks/ext_tar_table.h"

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/blocks/table_transfer.h"

#include <cmath>

namespace tl7r::ext_table {
namespace {

namespace tp = table_pages;

constexpr int kHumidityColumn = 1;
constexpr int kCorrectedColumn = 2;
constexpr double kScale = 100.0;
constexpr const char* kEndMarker = "-";
// The largest number of hundredths a 16-bit field holds.
constexpr double kLargestStored = 0xFFFF;

} // namespace

StringGrid MakeGrid() {
    StringGrid grid(3, kRows + 1);
    grid.setText(kHumidityColumn, 0, kHumidityHeading);
    grid.setText(kCorrectedColumn, 0, kCorrectedHeading);
    for (int row = 1; row <= kRows; ++row) {
        grid.setText(0, row, std::to_string(row));
    }
    return grid;
}

std::uint16_t Hundredths(const std::string& text, char separator) {
    const double value = StrToFloat(text, separator);
    // In double precision 0.29 * 100 falls just below 29 and would truncate to 28; rounding to
    // float first restores 29. Nothing is range-checked: 655.36 gives 65536, whose low 16 bits are
    // 0.
    const auto product = static_cast<double>(static_cast<float>(value * kScale));
    return LowBits(std::trunc(product), 16);
}

std::string PercentText(std::uint16_t hundredths, char separator) {
    return HundredthsText(hundredths, separator);
}

std::vector<std::uint8_t> Encode(const StringGrid& grid, char separator) {
    std::vector<std::uint8_t> table(tp::kTableSize);
    for (int row = 1; row <= kRows; ++row) {
        // Humidity goes first and the corrected value second, the order Decode relies on.
        tp::PutEntry(table, static_cast<std::size_t>(row - 1),
                     {Hundredths(grid.text(kHumidityColumn, row), separator),
                      Hundredths(grid.text(kCorrectedColumn, row), separator)});
    }
    return table;
}

void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator) {
    for (int row = 1; row <= kRows; ++row) {
        const tp::Entry entry = tp::EntryAt(table, static_cast<std::size_t>(row - 1));
        grid.setText(kHumidityColumn, row, PercentText(entry.first, separator));
        grid.setText(kCorrectedColumn, row, PercentText(entry.second, separator));
    }
}

std::vector<std::string> TextLines(const StringGrid& grid) {
    std::vector<std::string> lines;
    for (int row = 1; row <= kRows; ++row) {
        // Row 1 is compared with the heading, which no number equals.
        if (grid.text(kHumidityColumn, row) == grid.text(kHumidityColumn, row - 1)) {
            // The texts are compared, not the numbers, and the corrected column plays no part:
            // humidities 10, 20, 20 give two lines.
            break;
        }
        lines.push_back(grid.text(kHumidityColumn, row) + "\t" + grid.text(kCorrectedColumn, row));
    }
    lines.emplace_back(kEndMarker);
    return lines;
}

TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines, char separator) {
    const TextField humidityField{kHumidityHeading, false};
    const TextField correctedField{kCorrectedHeading, false};
    TextLoad<TextTable> load;
    const auto data = ReadDataLines(lines, kEndMarker, humidityField, correctedField, load.fault);
    if (!data) {
        return load;
    }
    // Rounds as Hundredths does, so an accepted value truncates to at most 65535: 655.355 passes,
    // 655.36 does not. NaN fails the first comparison.
    const auto fits = [](double percent) {
        return percent >= 0 &&
               static_cast<double>(static_cast<float>(percent * kScale)) < kLargestStored + 1;
    };
    TextTable table;
    for (const DataLine& point : *data) {
        // Checked before the row count, so a bad value past row 352 still refuses the file.
        if (!fits(point.first) || !fits(point.second)) {
            load.fault = OutOfRangeFault(point, fits(point.first) ? correctedField : humidityField,
                                         "0", "655.35");
            return load;
        }
        // With 360 points, 352 are kept and 8 counted as left out.
        if (table.rows.size() == static_cast<std::size_t>(kRows)) {
            ++table.linesLeftOut;
            continue;
        }
        table.rows.emplace_back(FloatText(point.first, separator),
                                FloatText(point.second, separator));
    }
    // Repeating the last point makes the tail that TextLines cuts off again. back() needs a row to
    // copy, so this relies on at least one point having been read.
    while (table.rows.size() < static_cast<std::size_t>(kRows)) {
        table.rows.push_back(table.rows.back());
    }
    load.table = std::move(table);
    return load;
}

} // namespace tl7r::ext_table
