/*
 * Checks that comparing two settings images yields readable lines, one for a changed field or
 * table row and one for a byte or run of bytes that no field covers. Test images start from the
 * default image; a block is decoded to fields, an edit function changes their text, and the fields
 * are encoded back into the same bytes. Each before and after pair then goes through Diff and
 * DifferenceLine, and the whole list of lines is compared, order included. A second test flips
 * single bytes to show that a change is not lost between the fields and the unmapped runs.
 */
#include "core/blocks/config_diff.h"
#include "core/blocks/config_fields.h"
#include "core/blocks/relay_codes.h"
#include "core/settings/block_kinds.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using config_fields::FieldValue;

// The span points into the caller's image, so writes through it change that image and it must not
// outlive it. Channels count from 0 here but from 1 in the texts: channel 2 of the sensor blocks
// is reported as "канала 3".
std::span<std::uint8_t> blockIn(SettingsImage& image, BlockKind kind, std::size_t channel) {
    const BlockDescriptor& block = DescriptorOf(kind);
    return std::span<std::uint8_t>(image).subspan(block.offset + block.size * channel, block.size);
}

// The image with one block's fields changed as a document would change them.
SettingsImage edited(SettingsImage image, BlockKind kind, std::size_t channel,
                     const std::function<void(std::vector<FieldValue>&)>& edit) {
    // The image parameter is already a copy, so encoding in place through this span leaves the
    // caller's image as it was and the changed copy is returned.
    const auto bytes = blockIn(image, kind, channel);
    std::vector<FieldValue> fields = config_fields::Decode(kind, bytes);
    edit(fields);
    const auto error = config_fields::Encode(kind, fields, bytes);
    EXPECT_FALSE(error) << error->key << ": " << error->reason;
    return image;
}

// The returned function captures key and text by value, because the temporaries they come from are
// gone by the time it runs. A key that matches no field changes nothing.
std::function<void(std::vector<FieldValue>&)> set(const std::string& key, const std::string& text) {
    return [=](std::vector<FieldValue>& fields) {
        for (FieldValue& field : fields) {
            if (field.key == key) {
                field.text = text;
            }
        }
    };
}

// Rows count from 1 and the row must already exist, as the vector is not grown here.
std::function<void(std::vector<FieldValue>&)> setRow(std::size_t row, long long level,
                                                     long long volume) {
    return [=](std::vector<FieldValue>& fields) {
        for (FieldValue& field : fields) {
            if (field.key == "rows") {
                field.rows[row - 1] = {level, volume};
            }
        }
    };
}

// Row `row` (from 1) of a table of decimal rows set to cells; a row past the end adds rows.
std::function<void(std::vector<FieldValue>&)> setCells(std::size_t row,
                                                       std::vector<std::string> cells) {
    return [=](std::vector<FieldValue>& fields) {
        for (FieldValue& field : fields) {
            if (field.key == "rows") {
                // The max keeps a longer table from being cut when an early row is edited. Naming
                // a row beyond the next free one would leave rows without cells in between.
                field.decimalRows.resize(std::max(field.decimalRows.size(), row));
                field.decimalRows[row - 1] = cells;
            }
        }
    };
}

// Formats an offset the way the expected lines show it, at least four digits wide. The buffer
// holds "0x", up to five digits and the terminator.
std::string hex(std::size_t offset) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04zX", offset);
    return text;
}

std::vector<std::string> lines(const SettingsImage& a, const SettingsImage& b) {
    std::vector<std::string> out;
    for (const auto& difference : config_diff::Diff(a, b)) {
        out.push_back(config_diff::DifferenceLine(difference));
    }
    return out;
}

TEST(ConfigDiff, OneLinePerDifferingField) {
    const SettingsImage base = DefaultSettingsImage();
    const SettingsImage kd = edited(base, BlockKind::Sensor, 2, set("kd", "0.805"));
    // The unit code decides how volumes are printed in the row lines: 1000 gives "л" and 100 gives
    // "x10 л". Both are set explicitly so that the expected texts do not depend on the default
    // image.
    const SettingsImage litres = edited(base, BlockKind::Table, 1, set("scale_code", "1000"));
    const SettingsImage tens = edited(base, BlockKind::Table, 1, set("scale_code", "100"));
    const auto& purposes = relay_codes::Purposes();
    // Purpose and state of a relay are kept in one byte, yet they are two fields, so changing both
    // must give two lines.
    const SettingsImage relay = edited(base, BlockKind::Relays, 0, [&](auto& fields) {
        set("purpose_1", purposes[0])(fields);
        set("state_1", relay_codes::kLow)(fields);
    });
    const std::size_t unmapped = layout::kUnusedOffset + 0x10;
    const auto errorsAt = [&](std::size_t channel, std::uint8_t count) {
        SettingsImage image = base;
        const auto block = blockIn(image, BlockKind::Errors, channel);
        // The filler comes first and the count is written over it, so the table holds no row data
        // whatever the default image had there.
        std::fill(block.begin(), block.end(), std::uint8_t{0xFF});
        block[0] = count;
        return image;
    };
    // Built from a count of 0, one row at a time, since each edit decodes the block afresh and
    // appends to what the last one stored.
    const SettingsImage twoErrors =
        edited(edited(errorsAt(1, 0), BlockKind::Errors, 1, setCells(1, {"-5", "1.25"})),
               BlockKind::Errors, 1, setCells(2, {"20", "0.5"}));
    // Start of channel 2's error table, whose blocks are 128 bytes. A count byte comes first, then
    // three bytes per row, so row 3 starts at 1 + 2 * 3 = 7. The added row 0, 655.35 is stored as
    // 00 FF FF; its last two bytes equal the filler, which leaves byte 7 as the one filler byte
    // that changes.
    const std::size_t errors2 = DescriptorOf(BlockKind::Errors).offset + 128;
    const auto bytesAt = [&](std::initializer_list<std::uint8_t> bytes) {
        SettingsImage image = base;
        // The count of bytes given sets the length of the run. Three bytes end at unmapped + 2, as
        // the end shown in a range line is inclusive.
        std::copy(bytes.begin(), bytes.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(unmapped));
        return image;
    };

    const struct {
        const char* name;
        SettingsImage before;
        SettingsImage after;
        std::vector<std::string> expected;
    } cases[] = {
        {"equal images", base, base, {}},
        {"a constant",
         kd,
         edited(kd, BlockKind::Sensor, 2, set("kd", "0.818")),
         {"Константы канала 3 / Kd: 0.805 → 0.818"}},
        {"a table row in litres",
         edited(litres, BlockKind::Table, 1, setRow(17, 1520, 3450)),
         edited(litres, BlockKind::Table, 1, setRow(17, 1520, 3460)),
         {"Градуировочная таблица 2, строка 17: 1520 мм 3450 л → 1520 мм 3460 л"}},
        {"a table's volume unit",
         litres,
         tens,
         {"Градуировочная таблица 2 / Единица объема: 1000 → 100"}},
        {"a table row in tens of litres",
         edited(tens, BlockKind::Table, 1, setRow(2, 10, 5)),
         edited(tens, BlockKind::Table, 1, setRow(2, 12, 5)),
         {"Градуировочная таблица 2, строка 2: 10 мм 5 x10 л → 12 мм 5 x10 л"}},
        {"a relay code",
         relay,
         edited(relay, BlockKind::Relays, 0,
                [&](auto& fields) {
                    set("purpose_1", purposes[1])(fields);
                    set("state_1", relay_codes::kHigh)(fields);
                }),
         {"Релейные выходы / РЕЛЕ #1, Назанчение: " + purposes[0] + " → " + purposes[1],
          std::string("Релейные выходы / РЕЛЕ #1, Активное состояние: ") + relay_codes::kLow +
              " → " + relay_codes::kHigh}},
        {"an option of the common block",
         edited(base, BlockKind::Common, 0, set("calendar", "false")),
         edited(base, BlockKind::Common, 0, set("calendar", "true")),
         {"Общие настройки / Использовать встроенный календарь: нет → да"}},
        {"an unmapped byte",
         bytesAt({0x00}),
         bytesAt({0xFF}),
         {"Прочее, байт " + hex(unmapped) + ": 0x00 → 0xFF"}},
        {"a run of unmapped bytes",
         bytesAt({0x00, 0x01, 0x02}),
         bytesAt({0xFF, 0xFF, 0xFF}),
         {"Прочее, байты " + hex(unmapped) + ".." + hex(unmapped + 2) + ": 00 01 02 → FF FF FF"}},
        {"an extended table row",
         edited(base, BlockKind::Extended, 2, setCells(5, {"12.34", "12.5"})),
         edited(base, BlockKind::Extended, 2, setCells(5, {"12.34", "12.6"})),
         {"Расширенная таблица 3, строка 5: 12.34 % 12.5 % → 12.34 % 12.6 %"}},
        {"an error table row",
         twoErrors,
         edited(twoErrors, BlockKind::Errors, 1, setCells(2, {"-20", "0.5"})),
         {"Инструментальные погрешности канала 2, строка 2: 20 град. С 0.5 пФ → -20 град. С "
          "0.5 пФ"}},
        // The new row's bytes were the filler after the rows: its line says it all, and the
        // byte that changed shows as well, as it was no field before.
        {"an error table row added",
         twoErrors,
         edited(twoErrors, BlockKind::Errors, 1, setCells(3, {"0", "655.35"})),
         {"Инструментальные погрешности канала 2, строка 3: — → 0 град. С 655.35 пФ",
          "Прочее, байт " + hex(errors2 + 7) + ": 0xFF → 0x00"}},
        {"an error table never written, then emptied",
         errorsAt(1, 0xFF),
         errorsAt(1, 0),
         {"Прочее, байт " + hex(errors2) + ": 0xFF → 0x00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(c.before, c.after), c.expected);
    }
}

// A byte that a field decodes to the same text on both sides, or that falls between the fields
// and the unmapped runs, would let two different images pass as equal.
TEST(ConfigDiff, EveryChangedByteShows) {
    const SettingsImage base = DefaultSettingsImage();
    // Every byte of the small blocks, whose fields sit close, and a spread over the rest that
    // lands on both bytes of the tables' entries.
    std::vector<std::size_t> offsets;
    for (const BlockKind kind : {BlockKind::Common, BlockKind::Sensor, BlockKind::Relays}) {
        const BlockDescriptor& block = DescriptorOf(kind);
        // Covers the first block of each kind from end to end; later sensor channels are reached
        // by the wider spread below.
        for (std::size_t i = 0; i < block.size; ++i) {
            offsets.push_back(block.offset + i);
        }
    }
    // An odd step alternates between even and odd offsets, so both halves of two-byte values get
    // hit. Offsets listed twice do no harm.
    for (std::size_t at = 0; at < base.size(); at += 61) {
        offsets.push_back(at);
    }
    for (const std::size_t at : offsets) {
        // A fresh copy each time keeps the flip alone in the image. XOR with a nonzero value
        // changes the byte whatever it held: 00 becomes 5A and 5A becomes 00.
        SettingsImage changed = base;
        changed[at] = static_cast<std::uint8_t>(changed[at] ^ 0x5A);
        ASSERT_FALSE(config_diff::Diff(base, changed).empty()) << "byte " << at;
    }
}

} // namespace
} // namespace tl7r
