/*
 * Compares two settings images and lists what differs as text a person can read. Each channel's
 * copy of each block goes through diffBlock, which decodes both sides with config_fields and pairs
 * their fields and rows by position. diffBytes then scans the image for differing bytes that are
 * not covered by fields on both sides. Both append to one list, which Diff finally sorts by
 * offset, and DifferenceLine turns one entry into a line of text.
 */
#include "core/blocks/config_diff.h"

#include "core/blocks/config_fields.h"
#include "core/blocks/tar_table.h"
#include "core/foundation/line_constants.h"
#include "core/settings/block_kinds.h"

#include <algorithm>
#include <span>

namespace tl7r::config_diff {
namespace {

using config_fields::FieldValue;
using config_fields::ValueType;

// Stands in for a block name on raw byte differences, which are found by offset and not by
// descriptor.
constexpr const char* kOtherBlock = "Прочее";
// A long run of bytes shows its start; the count in its name tells the rest.
constexpr std::size_t kBytesShown = 16;
constexpr const char* kHexDigits = "0123456789ABCDEF";

// A numbered block has one copy per channel, laid end to end from block.offset; any other block
// has a single copy, handled as channel 0.
std::size_t channelsOf(const BlockDescriptor& block) {
    return block.numbered ? kChannelCount : 1;
}

// Channels count from 0 in the code and from 1 on the screen, so channel 2 gets the suffix 3.
std::string blockName(const BlockDescriptor& block, std::size_t channel) {
    return block.numbered ? block.regionName + std::to_string(channel + 1) : block.regionName;
}

// A caption that starts with the field's symbol ("Kd, Температурная поправка...") is named by
// the symbol alone, one that explains its values after a colon by what comes before it; the
// rest is named in full.
std::string fieldName(const std::string& caption) {
    // The colon is tried first because the explanation after it may hold commas of its own.
    if (const auto colon = caption.find(": "); colon != std::string::npos) {
        return caption.substr(0, colon);
    }
    const auto comma = caption.find(", ");
    // A space before the comma means a phrase and not a symbol: "РЕЛЕ #1, Активное состояние"
    // keeps its full text, so the two fields of one relay stay apart.
    if (comma == std::string::npos || caption.substr(0, comma).find(' ') != std::string::npos) {
        return caption;
    }
    return caption.substr(0, comma);
}

std::string valueText(const FieldValue& field) {
    if (field.type == ValueType::Boolean) {
        return field.text == "true" ? "да" : "нет";
    }
    return field.text;
}

std::string rowText(const config_fields::Row& row, const std::string& volumeUnit) {
    return std::to_string(row.first) + " мм " + std::to_string(row.second) + " " + volumeUnit;
}

// The volume unit the table's dialog shows: tens of litres only for their own scale code.
std::string volumeUnit(const std::vector<FieldValue>& fields) {
    // The key and the number's text must match what the table decoder in config_fields writes;
    // when nothing matches, the unit falls back to litres.
    const bool tens = std::any_of(fields.begin(), fields.end(), [](const FieldValue& f) {
        return f.type == ValueType::Number && f.key == "scale_code" &&
               f.text == std::to_string(tar_table::kTensOfLitres);
    });
    return tens ? "x10 л" : "л";
}

// Each column's unit is what its heading names after the comma: "Влажность, %".
std::vector<std::string> columnUnits(const std::string& caption) {
    std::vector<std::string> units;
    for (std::size_t start = 0; start != std::string::npos;) {
        const auto end = caption.find("; ", start);
        // For the last heading end is npos, and substr cuts the oversized count at the end of the
        // caption.
        const std::string heading = caption.substr(start, end - start);
        const auto comma = heading.find(", ");
        // A heading without a unit still adds an empty entry, so that units[i] stays in step with
        // column i.
        units.push_back(comma == std::string::npos ? "" : heading.substr(comma + 2));
        start = end == std::string::npos ? end : end + 2;
    }
    return units;
}

constexpr const char* kNoRow = "—";

std::string decimalRowText(const std::vector<config_fields::DecimalRow>& rows, std::size_t row,
                           const std::vector<std::string>& units) {
    if (row >= rows.size()) {
        return kNoRow;
    }
    std::string text;
    for (std::size_t i = 0; i < rows[row].size(); ++i) {
        text += (i == 0 ? "" : " ") + rows[row][i];
        if (i < units.size() && !units[i].empty()) {
            text += " " + units[i];
        }
    }
    return text;
}

std::string hexByte(std::uint8_t byte) {
    return {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

// Gives four digits, the high one first, from the low 16 bits: 0x1A2 becomes "0x01A2".
std::string hexOffset(std::size_t offset) {
    std::string digits;
    for (int shift = 12; shift >= 0; shift -= 4) {
        digits += kHexDigits[(offset >> shift) & 0x0F];
    }
    return "0x" + digits;
}

std::string bytesText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 1) {
        return "0x" + hexByte(bytes[0]);
    }
    std::string text;
    for (std::size_t i = 0; i < std::min(bytes.size(), kBytesShown); ++i) {
        text += (i == 0 ? "" : " ") + hexByte(bytes[i]);
    }
    // A run of 17 bytes shows its first 16 and an ellipsis, while exactly 16 bytes show whole.
    return bytes.size() > kBytesShown ? text + " …" : text;
}

void diffBlock(const BlockDescriptor& block, std::size_t channel, const SettingsImage& before,
               const SettingsImage& after, std::vector<FieldDifference>& out) {
    const std::size_t offset = block.offset + block.size * channel;
    const auto bytesBefore = std::span<const std::uint8_t>(before).subspan(offset, block.size);
    const auto bytesAfter = std::span<const std::uint8_t>(after).subspan(offset, block.size);
    // Decoding a table costs far more than comparing it, and most blocks of two images agree.
    if (std::equal(bytesBefore.begin(), bytesBefore.end(), bytesAfter.begin())) {
        return;
    }
    const auto a = config_fields::Decode(block.kind, bytesBefore);
    const auto b = config_fields::Decode(block.kind, bytesAfter);
    const std::string name = blockName(block, channel);
    // Both sides are decoded as the same kind, which yields the same fields in the same order, so
    // index i means one field on both.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].type == ValueType::DecimalRows) {
            // A table that counts its rows may have more on one side than on the other.
            const auto units = columnUnits(a[i].caption);
            const auto& x = a[i].decimalRows;
            const auto& y = b[i].decimalRows;
            for (std::size_t row = 0; row < std::max(x.size(), y.size()); ++row) {
                // The bounds tests must come before the comparison. With 3 rows before and 5
                // after, rows 4 and 5 are reported with a dash on the left.
                if (row >= x.size() || row >= y.size() || x[row] != y[row]) {
                    out.push_back({Place::Row, name, "строка " + std::to_string(row + 1),
                                   decimalRowText(x, row, units), decimalRowText(y, row, units),
                                   offset});
                }
            }
            continue;
        }
        if (a[i].type != ValueType::Rows) {
            if (a[i].text != b[i].text) {
                out.push_back({Place::Field, name, fieldName(a[i].caption), valueText(a[i]),
                               valueText(b[i]), offset});
            }
            continue;
        }
        // Each side is shown in its own unit, but rows are compared as bare numbers. A changed
        // scale code alone therefore gives one line for the code field and none for the rows.
        const std::string unitBefore = volumeUnit(a);
        const std::string unitAfter = volumeUnit(b);
        for (std::size_t row = 0; row < a[i].rows.size() && row < b[i].rows.size(); ++row) {
            if (a[i].rows[row] != b[i].rows[row]) {
                out.push_back({Place::Row, name, "строка " + std::to_string(row + 1),
                               rowText(a[i].rows[row], unitBefore),
                               rowText(b[i].rows[row], unitAfter), offset});
            }
        }
    }
}

void diffBytes(const SettingsImage& before, const SettingsImage& after,
               std::vector<FieldDifference>& out) {
    // A byte one side's fields cover and the other's do not shows here too, so that a table
    // never written on one side and emptied on the other still differs.
    const std::vector<bool> coveredBefore = config_fields::CoveredImage(before);
    const std::vector<bool> coveredAfter = config_fields::CoveredImage(after);
    // The bounds test comes first because the scan below asks about at + 1, which may lie one past
    // the end.
    const auto differs = [&](std::size_t at) {
        return at < before.size() && !(coveredBefore[at] && coveredAfter[at]) &&
               before[at] != after[at];
    };
    for (std::size_t at = 0; at < before.size(); ++at) {
        if (!differs(at)) {
            continue;
        }
        const std::size_t start = at;
        // Looking one byte ahead leaves at on the run's last byte, and the loop's own step then
        // moves past it. If bytes 5 to 7 differ, start is 5, at ends on 7 and size is 3.
        while (differs(at + 1)) {
            ++at;
        }
        const std::size_t size = at - start + 1;
        const std::string field = size == 1 ? "байт " + hexOffset(start)
                                            : "байты " + hexOffset(start) + ".." + hexOffset(at);
        out.push_back({Place::Bytes, kOtherBlock, field,
                       bytesText(std::span<const std::uint8_t>(before).subspan(start, size)),
                       bytesText(std::span<const std::uint8_t>(after).subspan(start, size)),
                       start});
    }
}

} // namespace

std::vector<FieldDifference> Diff(const SettingsImage& before, const SettingsImage& after) {
    std::vector<FieldDifference> found;
    for (const BlockDescriptor& block : kBlockDescriptors) {
        for (std::size_t channel = 0; channel < channelsOf(block); ++channel) {
            diffBlock(block, channel, before, after, found);
        }
    }
    diffBytes(before, after, found);
    // Every entry of one block copy carries that copy's offset, so the sort must be stable to keep
    // its fields and rows in their decoded order.
    std::stable_sort(
        found.begin(), found.end(),
        [](const FieldDifference& x, const FieldDifference& y) { return x.offset < y.offset; });
    return found;
}

std::string DifferenceLine(const FieldDifference& difference) {
    // Rows and bytes read as a place within the block and take a comma; a named field takes a
    // slash.
    const char* separator = difference.place == Place::Field ? " / " : ", ";
    return difference.block + separator + difference.field + ": " + difference.before + " → " +
           difference.after;
}

} // namespace tl7r::config_diff
