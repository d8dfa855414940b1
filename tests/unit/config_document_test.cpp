/*
 * Checks the text form of a settings image: Dump writes TOML with captions as comments, and Load
 * turns it back into the same bytes or throws LoadError with a file name, line and reason. Helper
 * functions build images that stress the tables: full, short, emptied and never written. The tests
 * send these through Dump and Load, check the wording and units of the text, edit rows as a user
 * would, and damage one line at a time to see what is refused. Fields alone are also sent through
 * Decode and Encode, without the document around them.
 */
#include "core/blocks/config_document.h"
#include "core/blocks/config_fields.h"
#include "core/settings/block_kinds.h"
#include "core/settings/default_settings_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using config_document::Dump;
using config_document::Load;
using config_document::LoadError;

SettingsImage patternedImage() {
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Neighbours differ and so does every page's start, so a byte put in the wrong place
        // shows.
        image[i] = static_cast<std::uint8_t>(i * 37 + i / 256 + 11);
    }
    return image;
}

SettingsImage withEmptyTables(SettingsImage image) {
    for (const BlockKind kind : {BlockKind::Table, BlockKind::Extended, BlockKind::Errors}) {
        const BlockDescriptor& block = DescriptorOf(kind);
        // The extent spans the blocks of all channels, not just the first. For the error tables
        // the filler also lands in the count byte, where 0xFF stands for a table never written.
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(block.offset), ExtentOf(block),
                    std::uint8_t{0xFF});
    }
    return image;
}

// Every row of every extended table and 42 rows of every error table, their values spread
// over all the bits hold (negative temperatures, the largest hundredths) and no two alike.
SettingsImage fullTables() {
    SettingsImage image = DefaultSettingsImage();
    const BlockDescriptor& extended = DescriptorOf(BlockKind::Extended);
    for (std::size_t at = 0; at < ExtentOf(extended); ++at) {
        // A table takes 1408 bytes, 352 rows of four, and the division by 1408 adds one more for
        // each table.
        image[extended.offset + at] = static_cast<std::uint8_t>(at * 53 + at / 1408 + 1);
    }
    const BlockDescriptor& errors = DescriptorOf(BlockKind::Errors);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const std::size_t at = errors.offset + errors.size * channel;
        image[at] = 42;
        // Row bytes run from 1 to 126, after the count: 42 rows of one temperature byte and a
        // two-byte error. The channel term keeps the tables of different channels apart.
        for (std::size_t i = 1; i <= 3 * 42; ++i) {
            image[at + i] = static_cast<std::uint8_t>(i * 89 + channel * 7 + 0x80);
        }
        // A full table uses 127 of its 128 bytes, and the one left over holds filler.
        image[at + 127] = 0xFF;
    }
    // Row 1 of channel 1 is overwritten with the extremes, the lowest temperature a signed byte
    // holds and the largest 16-bit error.
    image[errors.offset + 1] = 0x80; // -128 degrees
    image[errors.offset + 2] = 0xFF; // 655.35 pF
    image[errors.offset + 3] = 0xFF;
    return image;
}

// Error tables of channel n hold n - 1 rows, one of them emptied on purpose (count 0), and
// one's bytes after its rows are not the filler a write leaves.
SettingsImage shortErrorTables() {
    SettingsImage image = DefaultSettingsImage();
    const BlockDescriptor& errors = DescriptorOf(BlockKind::Errors);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const std::size_t at = errors.offset + errors.size * channel;
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), errors.size,
                    std::uint8_t{0xFF});
        // The zero-based channel doubles as the row count, so channel 1 gets an explicit 0 and
        // channel 8 gets seven rows.
        image[at] = static_cast<std::uint8_t>(channel);
        for (std::size_t i = 1; i <= 3 * channel; ++i) {
            image[at + i] = static_cast<std::uint8_t>(i * 31 + channel);
        }
    }
    // Channel 8's seven rows end at byte 21, so byte 100 lies among the filler. It has to survive
    // the round trip although no row covers it.
    image[errors.offset + errors.size * 7 + 100] = 0x12;
    return image;
}

SettingsImage filled(std::uint8_t byte) {
    SettingsImage image{};
    image.fill(byte);
    return image;
}

TEST(ConfigDocument, DumpThenLoadGivesTheSameImage) {
    const struct {
        const char* name;
        SettingsImage image;
    } cases[] = {
        {"default", DefaultSettingsImage()},
        {"patterned", patternedImage()},
        {"never-written tables", withEmptyTables(DefaultSettingsImage())},
        {"full extended and error tables", fullTables()},
        {"short and emptied error tables", shortErrorTables()},
        {"tables never written among full ones",
         [] {
             // These two tables keep their row bytes while their counts say there are no rows, so
             // those bytes must come back by some way other than the rows.
             SettingsImage image = fullTables();
             const BlockDescriptor& errors = DescriptorOf(BlockKind::Errors);
             for (const std::size_t channel : {2U, 3U}) {
                 // 43 and 0xFF: any count above 42 stands for a table never written.
                 image[errors.offset + errors.size * channel] = channel == 2 ? 43 : 0xFF;
             }
             return image;
         }()},
        {"all 0xFF", filled(0xFF)},
        {"all zero", filled(0x00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Dump(c.image);
        const SettingsImage back = Load(text, "a.toml");
        // Finds the first difference, so a failure reports an offset instead of printing two whole
        // images.
        const auto mismatch = std::mismatch(c.image.begin(), c.image.end(), back.begin());
        EXPECT_EQ(mismatch.first, c.image.end())
            << "first differing byte at " << (mismatch.first - c.image.begin());
        // Dumping the loaded image again must give identical text, which shows that the written
        // form is stable as well as the bytes.
        EXPECT_EQ(Dump(back), text);
    }
}

// A constant's value comes back from its text whatever its scale: every small value, where
// the decimals matter most, then a spread up to the largest the bits hold.
TEST(ConfigDocument, SensorConstantValuesRoundTrip) {
    std::vector<unsigned> values;
    for (unsigned value = 0; value <= 1100; ++value) {
        values.push_back(value);
    }
    for (unsigned value = 1101; value < 0xFFFF; value += 61) {
        values.push_back(value);
    }
    // The steps of 61 stop at 65517, so the largest value is added by hand.
    values.push_back(0xFFFF);
    for (const unsigned value : values) {
        // Both this block and the one encoded into start as 0xFF, so bytes that Encode does not
        // write compare equal.
        std::vector<std::uint8_t> block(DescriptorOf(BlockKind::Sensor).size, 0xFF);
        block[0] = static_cast<std::uint8_t>(value);
        // Byte 0 is a field of its own and gets only the low byte. Thirteen two-byte values follow
        // at offsets 1 to 25, high byte first: 805 is stored as 03 25.
        for (std::size_t at = 1; at + 1 < 27; at += 2) {
            block[at] = static_cast<std::uint8_t>(value >> 8);
            block[at + 1] = static_cast<std::uint8_t>(value);
        }
        const auto fields = config_fields::Decode(BlockKind::Sensor, block);
        std::vector<std::uint8_t> back(block.size(), 0xFF);
        const auto error = config_fields::Encode(BlockKind::Sensor, fields, back);
        ASSERT_FALSE(error) << value << ": " << error->key << ": " << error->reason;
        ASSERT_EQ(back, block) << value;
    }
}

// Rows of the humidity and error tables are edited in the document as any other field: a row
// added to an error table takes bytes that were hex, with no hex to change.
TEST(ConfigDocument, TableRowsInShownUnitsAndEditable) {
    SettingsImage image = shortErrorTables();
    const BlockDescriptor& extended = DescriptorOf(BlockKind::Extended);
    // Channel 3 is index 2, and row 5 starts after four rows of four bytes. 0x04D2 is 1234, shown
    // as 12.34, while 0x03E8 is 1000 and is shown as 10, without trailing zeros.
    const std::size_t ext3 = extended.offset + extended.size * 2 + 4 * 4; // row 5
    const std::uint8_t row5[] = {0x04, 0xD2, 0x03, 0xE8};                 // 12.34, 10
    std::copy(std::begin(row5), std::end(row5), image.begin() + static_cast<std::ptrdiff_t>(ext3));
    const std::string text = Dump(image);
    const auto ext = text.find("[extended.3]\n# Влажность, %; Корр. влажность, %\nrows = [\n");
    ASSERT_NE(ext, std::string::npos);
    EXPECT_NE(text.find("\n    [12.34, 10],\n", ext), std::string::npos);
    const auto errors =
        text.find("[errors.3]\n# Температура, град. С; Погрешность, пФ\nrows = [\n");
    ASSERT_NE(errors, std::string::npos);
    // Channel 1 has a count of 0, so its section must open with an empty rows list; the two
    // searches have to land on the same position.
    EXPECT_EQ(text.find("[errors.1]\n# Температура, град. С; Погрешность, пФ\nrows = [\n]\n"),
              text.find("[errors.1]"));

    std::string edited = text;
    const std::string row = "    [-12, 1.5],\n";
    // The search starts at [errors.3] and finds the end of its rows list. Adding 1 steps over the
    // newline that closes the last row, so the new row goes in just before the bracket.
    edited.insert(text.find("\n]\n", errors) + 1, row);
    const SettingsImage back = Load(edited, "a.toml");
    // The table had two rows, so the count becomes 3 and the new row starts at 1 + 2 * 3 = 7.
    // There -12 is stored as F4 and 1.5 pF as 150 hundredths, in the bytes 00 96.
    const std::size_t at = DescriptorOf(BlockKind::Errors).offset + 128 * 2;
    EXPECT_EQ(back[at], 3);
    EXPECT_EQ(back[at + 7], 0xF4);
    EXPECT_EQ(back[at + 8], 0x00);
    EXPECT_EQ(back[at + 9], 150);
    EXPECT_EQ(back[at + 10], 0xFF) << "the filler after the rows stays";
}

TEST(ConfigDocument, DumpNamesFieldsWithTheDialogsCaptionsInShownUnits) {
    SettingsImage image = DefaultSettingsImage();
    const std::size_t kd = DescriptorOf(BlockKind::Sensor).offset + 2 * 128 + 15; // channel 3
    // 818 is 0x0332, stored high byte first and shown in thousandths as 0.818.
    image[kd] = 818 >> 8;
    image[kd + 1] = 818 & 0xFF;
    image[DescriptorOf(BlockKind::Relays).offset + 1] = 0x92; // channel 2 "Авар. максимум", Лог 1
    const std::string text = Dump(image);
    const auto section = text.find("[sensor.3]\n");
    ASSERT_NE(section, std::string::npos);
    // The search begins at the section found above, because the other sensor sections have a kd
    // line too.
    EXPECT_NE(text.find("# Kd, Температурная поправка для плотности, кг/м3\nkd = 0.818\n", section),
              std::string::npos);
    EXPECT_NE(
        text.find("[common]\n# Активный режим (КРТ выдает CMD52 без запроса)\nactive_mode = "),
        std::string::npos);
    // The purpose text contains quotation marks, which the document has to escape inside its own
    // quoted string.
    EXPECT_NE(text.find("purpose_2 = \"Канал 2 \\\"Авар. максимум\\\"\"\n"
                        "# РЕЛЕ #2, Активное состояние\nstate_2 = \"Лог 1\"\n"),
              std::string::npos);
    const auto table =
        text.find("[table.8]\n# Единица объема: 100 — x10 л, 1000 — л\nscale_code = ");
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(text.find("rows = [\n    [0, ", table), std::string::npos);
    EXPECT_NE(text.find("\n    [1000, 4931],\n", table), std::string::npos);
    EXPECT_NE(text.find("[unmapped]\n"), std::string::npos);
}

std::size_t lineAt(const std::string& text, std::size_t at) {
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(ConfigDocument, BadDocumentIsRefusedWithFileLineAndReason) {
    const std::string good = Dump(DefaultSettingsImage());
    // Section positions let a case aim at one channel, since keys such as kd and rows occur in
    // many sections.
    const auto sensor3 = good.find("[sensor.3]");
    const auto table2 = good.find("[table.2]");
    const auto relays = good.find("[relays]");
    const auto unmapped = good.find("[unmapped]");
    const auto extended1 = good.find("[extended.1]");
    const std::string full = Dump(fullTables());
    const auto errors2 = full.find("[errors.2]");
    struct Case {
        const char* name;
        std::size_t after;
        std::string line; // the first line after `after` that starts so is replaced
        std::string to;
        std::string reason; // part of it
    };
    // Several limits are crossed by the smallest step: 655.36 is one hundredth above what 16 bits
    // hold, and one row or one byte too many is added on the line that opens its list.
    const Case cases[] = {
        {"unknown key", 0, "active_mode = ", "colour = 1", "unknown key colour in [common]"},
        {"out of range", sensor3, "kd = ", "kd = 70.5",
         "kd in [sensor.3]: Поле \"Kd, Температурная поправка для плотности, кг/м3\""},
        {"too many decimals", sensor3, "kd = ", "kd = 0.8051", "kd in [sensor.3]: Поле"},
        {"negative", sensor3, "address = ", "address = -1", "address in [sensor.3]: Поле"},
        {"wrong type", 0, "active_mode = ", "active_mode = \"no\"",
         "active_mode in [common]: expected true or false"},
        {"number as text", sensor3, "kd = ", "kd = \"0.805\"", "expected a number"},
        {"unknown purpose", relays, "purpose_1 = ", "purpose_1 = \"Насос\"",
         "purpose_1 in [relays]: no such purpose: \"Насос\""},
        {"unknown state", relays, "state_8 = ", "state_8 = \"Лог 2\"", "state_8 in [relays]"},
        // After the eight relay codes, the rest of their page is the first run of bytes no
        // field covers.
        {"short hex", unmapped, "\"11272\" = [", "\"11272\" = [\"00\",",
         "\"11272\" in [unmapped]: expected 120 bytes, got 121"},
        {"not hex", unmapped, "\"11272\" = [", "\"11272\" = [\"G0\",", "is not hexadecimal"},
        {"table row out of range", table2, "    [20, ", "    [20, 70000],",
         "rows in [table.2]: row 3: levels and volumes are 0 to 65535"},
        {"table row of three", table2, "    [20, ", "    [20, 15, 1],",
         "rows in [table.2]: row 3: expected [level, volume]"},
        {"table row too many", table2, "rows = [", "rows = [[0, 0],",
         "rows in [table.2]: expected 352 rows, got 353"},
        {"unknown section", unmapped, "[unmapped]", "[pumps]\n[unmapped]", "unknown key pumps"},
        {"not toml", 0, "active_mode = ", "active_mode = = true", ""},
        {"humidity out of range", extended1, "    [", "    [655.36, 1],",
         "rows in [extended.1]: row 1: percentages are 0 to 655.35"},
        {"humidity with three decimals", extended1, "    [", "    [1.005, 1],",
         "rows in [extended.1]: row 1: percentages"},
        {"humidity row of one", extended1, "    [", "    [1],",
         "rows in [extended.1]: row 1: expected 2 numbers"},
        {"unmapped key outside the tables", unmapped, "\"11272\" = [", "\"11273\" = [",
         "unknown key 11273 in [unmapped]"},
    };
    // These need the full image: its error tables already hold 42 rows, so one more row makes 43,
    // and row 1 is there to be replaced.
    const Case fullCases[] = {
        {"temperature out of range", errors2, "    [", "    [128, 1],",
         "rows in [errors.2]: row 1: temperatures are whole degrees from -128 to 127"},
        {"error as text", errors2, "    [", "    [1, \"1\"],",
         "rows in [errors.2]: row 1: expected 2 numbers"},
        {"error negative", errors2, "    [", "    [1, -0.01],",
         "rows in [errors.2]: row 1: errors are 0 to 655.35 pF"},
        {"43 error rows", errors2, "rows = [", "rows = [[0, 0],",
         "rows in [errors.2]: expected at most 42 rows, got 43"},
    };
    // The text is taken by value, so each case damages a fresh copy of the good document.
    const auto refused = [](const Case& c, std::string bad) {
        SCOPED_TRACE(c.name);
        // The leading newline limits the match to the start of a line. If nothing matches, npos +
        // 1 wraps to 0, which the next check catches.
        const auto at = bad.find("\n" + c.line, c.after) + 1;
        ASSERT_NE(at, 0U);
        // Replaces up to the newline but not the newline itself, so the following lines stay
        // separate.
        bad.replace(at, bad.find('\n', at) - at, c.to);
        try {
            Load(bad, "unit7.toml");
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& error) {
            const std::string message = error.what();
            // A search back from position 0 can match only at the start, so the message must begin
            // with the file name and line.
            EXPECT_EQ(message.rfind("unit7.toml:" + std::to_string(error.line()) + ": ", 0), 0U)
                << message;
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << message;
            // The replacement starts at the same position, so counting lines up to it in the
            // damaged text gives the line the error must name.
            EXPECT_EQ(error.line(), static_cast<long>(lineAt(bad, at))) << message;
        }
    };
    for (const Case& c : cases) {
        refused(c, good);
    }
    for (const Case& c : fullCases) {
        refused(c, full);
    }
    // What is missing has no line of its own: the end of the document stands for it.
    std::string noRelays = good;
    // Cuts from the [relays] header up to the [unmapped] header, leaving the text around it well
    // formed, so the refusal is about the missing section and not about syntax.
    noRelays.erase(relays, unmapped - relays);
    try {
        Load(noRelays, "unit7.toml");
        ADD_FAILURE() << "loaded";
    } catch (const LoadError& error) {
        EXPECT_EQ(error.reason(), "missing section [relays]");
        EXPECT_EQ(error.line(), static_cast<long>(lineAt(noRelays, noRelays.size())));
    }
}

} // namespace
} // namespace tl7r
