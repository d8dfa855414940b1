/*
 * Converts an instrumental error table between the grid on screen, the 128-byte block and the
 * lines of a text file. Encode and Decode go between grid and block, TextLines and FromTextLines
 * between grid texts and file lines. NeverWritten and RowCount hold the one rule for count bytes
 * above 42, and the functions that size, write or read a block go through them. No state is
 * shared: the separator and the count byte for an empty grid are passed in.
 */
#include "core/blocks/instrumental_error.h"

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/foundation/conversions.h"

#include <algorithm>
#include <cmath>

namespace tl7r::instrumental_error {
namespace {

constexpr int kTemperatureColumn = 1;
constexpr int kErrorColumn = 2;
constexpr double kScale = 100.0;
constexpr std::uint8_t kFiller = 0xFF;
// What the stored fields hold: a signed byte, 16 bits of hundredths.
constexpr int kLeastTemperature = -128;
constexpr int kMostTemperature = 127;
constexpr double kMostHundredths = 0xFFFF;

} // namespace

StringGrid MakeGrid() {
    StringGrid grid(3, 1);
    grid.setText(kTemperatureColumn, 0, kTemperatureHeading);
    grid.setText(kErrorColumn, 0, kErrorHeading);
    return grid;
}

bool NeverWritten(std::uint8_t count) {
    return count > kMostRows;
}

int RowCount(std::uint8_t count) {
    return NeverWritten(count) ? 0 : count;
}

// A count of 5 asks for 1 + 3·5 = 16 bytes, but a block cut to 10 bytes gives 10, so the result
// never reaches past the bytes held.
std::size_t TableSize(std::span<const std::uint8_t> block) {
    if (block.empty()) {
        return 0;
    }
    return std::min(1 + kRowSize * static_cast<std::size_t>(RowCount(block[0])), block.size());
}

bool Writable(std::span<const std::uint8_t> block) {
    return !block.empty() && !NeverWritten(block[0]);
}

Encoded Encode(const StringGrid& grid, char separator, std::uint8_t emptyCount) {
    // The heading row is no data row. A grid without even a heading would give -1 and is taken as
    // 0; rows past 42 are left out.
    const int rows = std::max(std::min(grid.rowCount() - 1, kMostRows), 0);
    std::vector<std::uint8_t> block(kBlockSize, kFiller);
    block[0] = static_cast<std::uint8_t>(rows);
    // Only a count above 42 is kept for a grid without rows. A 7 passed here is dropped for 0, or
    // the block would announce seven rows it does not hold.
    if (rows == 0 && NeverWritten(emptyCount)) {
        block[0] = emptyCount;
    }
    for (int row = 1; row <= rows; ++row) {
        int temperature = 0;
        if (!TryStrToInt(grid.text(kTemperatureColumn, row), temperature)) {
            return Encoded{{}, InputError::Temperature};
        }
        const auto error = ParseReal(grid.text(kErrorColumn, row), separator);
        if (!error) {
            return Encoded{{}, InputError::Error};
        }
        // Rounding comes before the cut because 0.29 * 100 is 28.999999999999996 as a double and
        // would be cut to 28. Decimals past the second are still cut: 12.345 gives 1234.
        const std::uint16_t hundredths = LowBits(std::trunc(RoundTo15Digits(*error * kScale)), 16);
        // Row 1 starts at byte 1, row 2 at byte 4 and row 42 at byte 124, so even a full table
        // leaves byte 127 as filler.
        const std::size_t at = 1 + kRowSize * static_cast<std::size_t>(row - 1);
        // The low eight bits are the two's complement form: -5 is stored as 0xFB, and Decode's
        // signed cast brings it back.
        block[at] = static_cast<std::uint8_t>(static_cast<unsigned>(temperature) & 0xFFU);
        block[at + 1] = static_cast<std::uint8_t>(hundredths >> 8);
        block[at + 2] = static_cast<std::uint8_t>(hundredths & 0xFF);
    }
    return Encoded{std::move(block), InputError::None};
}

std::string ErrorText(std::uint16_t hundredths, char separator) {
    return HundredthsText(hundredths, separator);
}

std::string ErrorCellText(std::uint16_t hundredths, char separator) {
    return FixedText(hundredths, kTypedError, separator);
}

void Decode(std::span<const std::uint8_t> table, StringGrid& grid, char separator) {
    int rows = table.empty() ? 0 : RowCount(table[0]);
    // Limits the count to the whole rows present: a count of 5 in 10 bytes gives (10 - 1) / 3 = 3
    // rows. The inner test for empty keeps the unsigned subtraction from wrapping.
    rows = std::min(rows, static_cast<int>((table.size() - (table.empty() ? 0 : 1)) / kRowSize));
    // Runs while the grid still has its old row count, so the rows about to go are cleared too.
    for (int row = 1; row < grid.rowCount(); ++row) {
        grid.clearRowTexts(row);
    }
    grid.setRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
        const std::size_t at = 1 + kRowSize * static_cast<std::size_t>(row - 1);
        const auto temperature = static_cast<std::int8_t>(table[at]);
        const auto hundredths = static_cast<std::uint16_t>(table[at + 1] << 8 | table[at + 2]);
        grid.setText(0, row, std::to_string(row));
        grid.setText(kTemperatureColumn, row, std::to_string(temperature));
        grid.setText(kErrorColumn, row, ErrorCellText(hundredths, separator));
    }
}

std::vector<std::string> TextLines(const StringGrid& grid, char separator) {
    std::vector<std::string> lines;
    for (int row = 1; row < grid.rowCount(); ++row) {
        // A cell that is no number goes as it stands.
        const std::string& cell = grid.text(kErrorColumn, row);
        // Reading the cell back into hundredths drops the padding zero: "1.50" becomes 150 and
        // goes out as "1.5".
        const auto error = TypedUnits(cell, kTypedError);
        lines.push_back(grid.text(kTemperatureColumn, row) + "\t" +
                        (error ? ErrorText(static_cast<std::uint16_t>(*error), separator) : cell));
    }
    return lines;
}

TextLoad<TextTable> FromTextLines(const std::vector<std::string>& lines, char separator) {
    const TextField temperatureField{kTemperatureHeading, true};
    const TextField errorField{kErrorHeading, false};
    TextLoad<TextTable> load;
    // A file with nothing in it at all is a table of no rows: the one way to empty a table
    // on purpose, since the row count cannot go below 1. A file of blank lines is refused,
    // like any other without data lines.
    if (lines.empty()) {
        load.table = TextTable{};
        return load;
    }
    const auto data = ReadDataLines(lines, nullptr, temperatureField, errorField, load.fault);
    if (!data) {
        return load;
    }
    TextTable table;
    for (const DataLine& line : *data) {
        const double temperature = line.first;
        const double error = line.second;
        if (temperature < kLeastTemperature || temperature > kMostTemperature) {
            load.fault = OutOfRangeFault(line, temperatureField, std::to_string(kLeastTemperature),
                                         std::to_string(kMostTemperature));
            return load;
        }
        // The upper limit is tested on the cut value: 655.359 gives 65535 and passes, 655.36 gives
        // 65536 and is refused. This must precede the cast to 16 bits below, which is undefined
        // for a larger double.
        if (error < 0 || std::trunc(RoundTo15Digits(error * kScale)) > kMostHundredths) {
            load.fault = OutOfRangeFault(line, errorField, "0", "655.35");
            return load;
        }
        // Lines past the 42nd are counted only after passing the checks above, so a bad one still
        // refuses the file. 45 good lines give 42 rows and 3 left out.
        if (table.rows.size() == static_cast<std::size_t>(kMostRows)) {
            ++table.linesLeftOut;
            continue;
        }
        // Shown as it will be stored: 12.345 reads 12.34, as the encoding keeps it.
        const auto hundredths =
            static_cast<std::uint16_t>(std::trunc(RoundTo15Digits(error * kScale)));
        table.rows.emplace_back(FloatText(temperature, '.'), ErrorCellText(hundredths, separator));
    }
    // The table is set only once every line has passed, so a refused file never hands over part of
    // its rows.
    load.table = std::move(table);
    return load;
}

std::vector<std::uint8_t> RegionOfTable(std::span<const std::uint8_t> table) {
    if (table.empty()) {
        return {};
    }
    const auto rows = static_cast<std::size_t>(RowCount(table[0]));
    // A count of 2 needs 7 bytes, so 6 give nothing. A count above 42 needs only its own byte.
    if (table.size() < 1 + kRowSize * rows) {
        return {};
    }
    std::vector<std::uint8_t> region(kBlockSize, kFiller);
    region[0] = table[0];
    // Only the counted rows are copied; whatever follows them in the answer is replaced by filler.
    std::copy_n(table.begin() + 1, kRowSize * rows, region.begin() + 1);
    return region;
}

} // namespace tl7r::instrumental_error
