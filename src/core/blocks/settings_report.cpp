/*
 * Builds a printable report from a whole settings image. SettingsReport walks the signed blocks,
 * cuts each one's bytes out of the image by its place and decodes them into fields. Single values
 * share one two-column table per block, while each field made of rows becomes a section of its
 * own. The signature goes on the block's last section, and a closing section counts the bytes no
 * field covers.
 */
#include "core/blocks/settings_report.h"

#include "core/blocks/block_catalogue.h"
#include "core/blocks/config_fields.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>

namespace tl7r {

std::string SignatureText(unsigned word) {
    // Six characters and the terminator snprintf writes, which pop_back then removes. The mask
    // keeps the number to four digits: 5 gives "0x0005" and 0x1ABCD gives "0xABCD".
    std::string text(7, '\0');
    std::snprintf(text.data(), text.size(), "0x%04X", word & 0xFFFFU);
    text.pop_back();
    return text;
}

namespace {

using config_fields::FieldValue;
using config_fields::ValueType;

std::string sectionCaption(BlockId id) {
    const BlockKindEntry& entry = EntryOf(id.kind);
    return entry.numbered ? entry.regionName + std::to_string(id.channel) : entry.regionName;
}

// A printed "true" means nothing to the customer who keeps the report.
std::string printedValue(const FieldValue& field) {
    if (field.type == ValueType::Boolean) {
        // Any text other than exactly "true" prints as the negative.
        return field.text == "true" ? "да" : "нет";
    }
    return field.text;
}

// A table's caption names its columns, "Уровень, мм; Объем, л".
ReportTable rowsTable(const FieldValue& field) {
    ReportTable table;
    table.columns = {{"Строка", ColumnAlign::Right}};
    for (std::size_t start = 0; start != std::string::npos;) {
        // For the last name find returns npos; end - start is then larger than what is left, and
        // substr stops at the end of the caption. A caption without "; " gives one column.
        const auto end = field.caption.find("; ", start);
        table.columns.push_back({field.caption.substr(start, end - start), ColumnAlign::Right});
        start = end == std::string::npos ? end : end + 2;
    }
    // Pair rows have three cells, the row number and two values. A caption with a single name gets
    // a blank third heading to match them.
    if (field.type == ValueType::Rows && table.columns.size() < 3) {
        table.columns.push_back({"", ColumnAlign::Right});
    }
    std::size_t number = 0;
    for (const auto& [first, second] : field.rows) {
        table.rows.push_back(
            {std::to_string(++number), std::to_string(first), std::to_string(second)});
    }
    for (const auto& row : field.decimalRows) {
        std::vector<std::string> cells{std::to_string(++number)};
        cells.insert(cells.end(), row.begin(), row.end());
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::size_t uncoveredBytes(std::span<const std::uint8_t> image) {
    const std::vector<bool> covered = config_fields::CoveredImage(image);
    return static_cast<std::size_t>(std::count(covered.begin(), covered.end(), false));
}

} // namespace

// matchOf may be empty; the signatures are then marked NotCompared.
ReportDocument SettingsReport(const SettingsImage& image, const ReportHeader& header,
                              const BlockMatchOf& matchOf) {
    ReportDocument document;
    document.title = "Отчёт о настройке";
    document.header = header;
    for (const BlockId id : SignedBlocks()) {
        const BlockPlace place = PlaceOf(id);
        // The block's place must lie inside the image, as subspan does not check it.
        const auto region = std::span<const std::uint8_t>(image).subspan(place.offset, place.size);
        ReportSection values;
        values.caption = sectionCaption(id);
        values.table.columns = {{"Параметр"}, {"Значение", ColumnAlign::Right}};
        std::vector<ReportSection> tables;
        for (const FieldValue& field : config_fields::Decode(id.kind, region)) {
            if (field.type == ValueType::Rows || field.type == ValueType::DecimalRows) {
                tables.push_back({values.caption, rowsTable(field), std::nullopt});
            } else {
                values.table.rows.push_back({field.caption, printedValue(field)});
            }
        }
        // The signature closes the block, after its tables.
        const BlockSignature signature{SignatureText(SignatureOf(id, region)),
                                       matchOf ? matchOf(id) : BlockMatch::NotCompared};
        // Each block adds at least one section: a block of tables alone skips the empty value
        // table, and one with no fields keeps it. The signature below therefore lands on this
        // block and not on the one before.
        if (!values.table.rows.empty() || tables.empty()) {
            document.sections.push_back(std::move(values));
        }
        std::move(tables.begin(), tables.end(), std::back_inserter(document.sections));
        document.sections.back().signature = signature;
    }
    ReportSection rest;
    rest.caption = "Прочие данные";
    rest.table.columns = {{"Параметр"}, {"Значение", ColumnAlign::Right}};
    // Counted over the whole image, not just the signed blocks.
    rest.table.rows.push_back(
        {"Байты без названных полей (не печатаются)", std::to_string(uncoveredBytes(image))});
    document.sections.push_back(std::move(rest));
    return document;
}

} // namespace tl7r
