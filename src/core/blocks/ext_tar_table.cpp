/*
 * Turns a grid of measured and corrected humidity into the stored table or a text file, and back.
 * Encode and the text import share storedHundredths, so a value shown after loading a file is the
 * one that will be stored. Encode and Decode cover the whole table, while TextLines leaves out the
 * repeated tail that FromTextLines adds to fill the grid.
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

// Times 100 through single precision, truncated, its low 16 bits.
std::uint16_t storedHundredths(double value) {
    // 0.29 × 100 is 28.999999999999996 in double precision and would truncate to 28; the cast to
    // float rounds it to 29 first.
    const auto product = static_cast<double>(static_cast<float>(value * kScale));
    return LowBits(std::trunc(product), 16);
}

// A cell as the text file writes it; a cell that is no number goes as it stands.
std::string fileText(const std::string& cell, char separator) {
    const auto units = TypedUnits(cell, kTypedPercent);
    return units ? PercentText(static_cast<std::uint16_t>(*units), separator) : cell;
}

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
    return storedHundredths(StrToFloat(text, separator));
}

std::string PercentText(std::uint16_t hundredths, char separator) {
    return HundredthsText(hundredths, separator);
}

std::string CellText(std::uint16_t hundredths, char separator) {
    return FixedText(hundredths, kTypedPercent, separator);
}

std::vector<std::uint8_t> Encode(const StringGrid& grid, char separator) {
    std::vector<std::uint8_t> table(tp::kTableSize);
    for (int row = 1; row <= kRows; ++row) {
        // Grid rows count from 1 under the heading, table entries from 0.
        tp::PutEntry(table, static_cast<std::size_t>(row - 1),
                     {Hundredths(grid.text(kHumidityColumn, row), separator),
                      Hundredths(grid.text(kCorrectedColumn, row), separator)});
    }
    return table;
}

void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator) {
    for (int row = 1; row <= kRows; ++row) {
        const tp::Entry entry = tp::EntryAt(table, static_cast<std::size_t>(row - 1));
        grid.setText(kHumidityColumn, row, CellText(entry.first, separator));
        grid.setText(kCorrectedColumn, row, CellText(entry.second, separator));
    }
}

std::vector<std::string> TextLines(const StringGrid& grid, char separator) {
    std::vector<std::string> lines;
    for (int row = 1; row <= kRows; ++row) {
        // Row 1 is compared with the heading, which no number equals.
        if (grid.text(kHumidityColumn, row) == grid.text(kHumidityColumn, row - 1)) {
            break;
        }
        lines.push_back(fileText(grid.text(kHumidityColumn, row), separator) + "\t" +
                        fileText(grid.text(kCorrectedColumn, row), separator));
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
    // Repeats the single precision step of storedHundredths so that the check and the encoding
    // agree. The upper bound is 65536, exclusive, because the fraction is cut off afterwards:
    // 655.359 still fits and is kept as 65535.
    const auto fits = [](double percent) {
        return percent >= 0 &&
               static_cast<double>(static_cast<float>(percent * kScale)) < kLargestStored + 1;
    };
    TextTable table;
    for (const DataLine& point : *data) {
        if (!fits(point.first) || !fits(point.second)) {
            // When both values are out of range, the humidity is the one named.
            load.fault = OutOfRangeFault(point, fits(point.first) ? correctedField : humidityField,
                                         "0", "655.35");
            return load;
        }
        // The range is checked before the row limit, so a bad value after point 352 still refuses
        // the file, while good surplus points are just counted.
        if (table.rows.size() == static_cast<std::size_t>(kRows)) {
            ++table.linesLeftOut;
            continue;
        }
        // Shown as it will be stored: 12.345 reads 12.34, as the encoding keeps it.
        table.rows.emplace_back(CellText(storedHundredths(point.first), separator),
                                CellText(storedHundredths(point.second), separator));
    }
    // The tab reads all 352 rows, so a short file is filled up with its last point. back() needs
    // at least one row, so the data must not be empty here.
    while (table.rows.size() < static_cast<std::size_t>(kRows)) {
        table.rows.push_back(table.rows.back());
    }
    load.table = std::move(table);
    return load;
}

} // namespace tl7r::ext_table
