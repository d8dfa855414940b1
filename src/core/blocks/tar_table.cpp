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
constexpr const char* kEndMarker = "-";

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
        grid.setText(kLevelColumn, row, row == 1 ? "0" : std::to_string(entry.first));
        grid.setText(kVolumeColumn, row, std::to_string(entry.second));
    }
    return tens;
}

std::vector<std::string> TextLines(const StringGrid& grid, bool tensOfLitres, char separator) {
    const double divisor = tensOfLitres ? kTensOfLitres : kLitres;
    const auto line = [&](int row) {
        const int level = StrToInt(grid.text(kLevelColumn, row));
        const int volume = StrToInt(grid.text(kVolumeColumn, row));
        return std::to_string(level) + "\t" + FloatText(volume / divisor, separator, kFileDigits);
    };
    std::vector<std::string> lines{line(kRows)};
    for (int row = 1; row <= kRows; ++row) {
        if (row > 1 && grid.text(kLevelColumn, row) == grid.text(kLevelColumn, row - 1)) {
            break;
        }
        lines.push_back(line(row));
    }
    lines.emplace_back(kEndMarker);
    return lines;
}

std::optional<TextTable> FromTextLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return std::nullopt;
    }
    TextTable table;
    const ScannedPair largest = ScanIntegerAndReal(lines[0]);
    table.tensOfLitres = largest.second && *largest.second > kLargestLitresTable;
    const double factor = table.tensOfLitres ? kTensOfLitres : kLitres;
    double level = 0;
    double volume = 0;
    for (std::size_t i = 1; i < lines.size() && lines[i] != kEndMarker; ++i) {
        if (table.rows.size() == static_cast<std::size_t>(kRows)) {
            ++table.linesLeftOut;
            continue;
        }
        const ScannedPair point = ScanIntegerAndReal(lines[i]);
        if (point.first) {
            level = *point.first;
        }
        if (point.second) {
            // Through single precision, as the unit's own tools round: 0.29 m3 is 29.
            volume = std::trunc(static_cast<double>(static_cast<float>(factor * *point.second)));
        }
        table.rows.emplace_back(FloatText(level, '.', 15), FloatText(volume, '.', 15));
    }
    if (table.rows.empty()) {
        return std::nullopt;
    }
    while (table.rows.size() < static_cast<std::size_t>(kRows)) {
        table.rows.push_back(table.rows.back());
    }
    return table;
}

} // namespace tl7r::tar_table
