#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tl7r {

// A printable record of what was set at commissioning, kept apart from any way of printing
// it: whoever knows the blocks fills it, a renderer lays it out on pages.

enum class ColumnAlign { Left, Right };

struct ReportColumn {
    std::string header;
    // Numbers are right-aligned so that their digits line up down the column.
    ColumnAlign align = ColumnAlign::Left;
};

struct ReportTable {
    std::vector<ReportColumn> columns;
    // Each row has one cell per column; a short row is padded with empty cells when printed.
    std::vector<std::vector<std::string>> rows;
};

// Whether the unit's block matched the settings file when it was read.
enum class BlockMatch { Matched, Differs, NotCompared };

struct BlockSignature {
    std::string signature; // as the configurator shows it, e.g. "0x1A2B"
    BlockMatch match = BlockMatch::NotCompared;
};

struct ReportSection {
    std::string caption; // "Константы канала 3"
    ReportTable table;
    std::optional<BlockSignature> signature;
};

struct ReportHeader {
    std::string unitAddress; // "5"
    std::string unitInfo;    // what the unit says of itself: firmware date, version, identifier
    std::string line;        // "COM3, 9600"
    std::string dateTime;    // when the report was made
    std::string person;      // who made it; may be empty
};

struct ReportDocument {
    std::string title;
    ReportHeader header;
    std::vector<ReportSection> sections;
};

// The header as caption and value pairs in print order; an empty value leaves its line out.
std::vector<std::pair<std::string, std::string>> reportHeaderLines(const ReportHeader& header);

// "Сигнатура 0x1A2B: совпадает с файлом". Said in words, so a black and white print loses nothing.
std::string signatureLine(const BlockSignature& signature);

// A row cut or padded to the table's column count.
std::vector<std::string> cellsOfRow(const ReportTable& table, std::size_t row);

} // namespace tl7r
