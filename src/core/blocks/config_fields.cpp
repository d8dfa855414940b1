/*
 * Translates between the raw bytes of a settings block and a list of named text values in the
 * units people use. Decode and Encode choose a codec by block kind, and the codecs lean on the
 * dialogs' own conversion code and on TypedUnits for range checks. Encode first matches the given
 * keys against a decoding of the current bytes, and it restores the block if the codec reports an
 * error. The Covered and CoveredImage functions tell which bytes the fields account for; the
 * document and the comparison treat the others as raw bytes, so the answer must agree with what
 * the codecs write.
 */
#include "core/blocks/config_fields.h"

#include "core/blocks/channel_constants.h"
#include "core/blocks/common_block.h"
#include "core/blocks/ext_tar_table.h"
#include "core/blocks/instrumental_error.h"
#include "core/blocks/number_text.h"
#include "core/blocks/relay_codes.h"
#include "core/blocks/table_transfer.h"
#include "core/blocks/tar_table.h"
#include "core/foundation/conversions.h"
#include "core/foundation/line_constants.h"
#include "core/settings/settings_layout.h"

#include <algorithm>
#include <array>
#include <map>

namespace tl7r::config_fields {
namespace {

// Fixed here and not taken from any setting, so the texts come out the same on every machine and
// are valid TOML numbers.
constexpr char kSeparator = '.';

// The common block's flag byte also carries bits no option names; they travel as a number
// of their own so a dump of a unit that sets them loads back to the same byte.
constexpr const char* kOtherBitsKey = "other_bits";
// The options take the low five bits, which leaves three for this number, so its largest value is
// 0xFF >> 5 = 7.
constexpr unsigned kOtherBitsShift = 5;
constexpr unsigned kOtherBitsMax = 0xFFU >> kOtherBitsShift;

// Paired by index with common_block::kOptions, so the order has to follow that array; the
// assertion below checks only the count. These keys appear in documents, and renaming one makes
// documents with the old name fail to load.
constexpr std::array<const char*, 5> kOptionKeys{
    "active_mode", "oven_smi1", "calendar", "humidity_correction", "density_with_humidity",
};
static_assert(kOptionKeys.size() == common_block::kOptions.size());
// The known masks must fill exactly bits 0 to 4 (31). Otherwise an option and other_bits would
// claim the same bit, or a bit would belong to neither.
static_assert(common_block::kKnownOptions == (1U << kOtherBitsShift) - 1U);

// In the order of channel_constants::kFields, by index. Too many names fail to compile, but too
// few would leave null pointers at the end.
constexpr std::array<const char*, channel_constants::kFieldCount> kSensorKeys{
    "address", "timeout_ms", "t01",  "ck1",  "cd1", "cd2", "k",
    "do",      "kd",         "tcd1", "tcd2", "min", "max", "alarm_max",
};

constexpr const char* kPurposeHeading = "Назанчение";
constexpr const char* kStateHeading = "Активное состояние";

// Relays count from 0 here and from 1 in the key: relay 0 gives "purpose_1".
std::string relayKey(const char* what, std::size_t relay) {
    return std::string(what) + "_" + std::to_string(relay + 1);
}

std::string relayCaption(const char* heading, std::size_t relay) {
    return "РЕЛЕ #" + std::to_string(relay + 1) + ", " + heading;
}

// Accepts a listed purpose, or a four-character code that comes back unchanged when turned into a
// byte and into text again. The second way lets a document carry codes that have no entry in the
// list.
bool isRelayPurpose(const std::string& text) {
    const auto& purposes = relay_codes::Purposes();
    if (std::find(purposes.begin(), purposes.end(), text) != purposes.end()) {
        return true;
    }
    // Written back bit for bit only when it is one of the purposes' own hexadecimal codes.
    return text.size() == 4 && relay_codes::PurposeText(relay_codes::Code(text, "")) == text;
}

using Values = std::map<std::string, std::string>;

// The values by key, or the first key that is doubled, unknown or missing.
std::optional<FieldError> byKey(const std::vector<FieldValue>& expected,
                                const std::vector<FieldValue>& values, Values& found) {
    // Unknown and doubled keys are found in the order given, then missing ones in the order of the
    // fields. Once this succeeds, the codecs can call values.at() for their keys without it
    // throwing.
    for (const FieldValue& value : values) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](const FieldValue& e) { return e.key == value.key; });
        if (!known) {
            return FieldError{value.key, "unknown key"};
        }
        // emplace leaves an existing entry alone and reports false, which is how a second use of a
        // key is noticed.
        if (!found.emplace(value.key, value.text).second) {
            return FieldError{value.key, "given twice"};
        }
    }
    for (const FieldValue& e : expected) {
        if (!found.contains(e.key)) {
            return FieldError{e.key, "missing"};
        }
    }
    return std::nullopt;
}

std::vector<FieldValue> decodeCommon(std::span<const std::uint8_t> block) {
    std::vector<FieldValue> fields;
    const std::uint8_t flags = common_block::Flags(block);
    for (std::size_t i = 0; i < kOptionKeys.size(); ++i) {
        const auto& option = common_block::kOptions[i];
        fields.push_back({kOptionKeys[i],
                          option.caption,
                          ValueType::Boolean,
                          (flags & option.mask) != 0 ? "true" : "false",
                          {}});
    }
    // Read from the raw byte and shifted down. For 0xA3 (1010 0011) the options get the low bits
    // 00011 and this number is 5.
    fields.push_back({kOtherBitsKey,
                      "Биты 5..7 байта настроек, которые конфигуратор не меняет",
                      ValueType::Number,
                      std::to_string(unsigned{block[0]} >> kOtherBitsShift),
                      {}});
    return fields;
}

// Builds the byte from nothing instead of changing the old one, which works because the options
// and other_bits together account for all eight bits. The rest of the block is not touched.
std::optional<FieldError> encodeCommon(const Values& values, std::span<std::uint8_t> block) {
    std::uint8_t flags = 0;
    for (std::size_t i = 0; i < kOptionKeys.size(); ++i) {
        const std::string& text = values.at(kOptionKeys[i]);
        if (text != "true" && text != "false") {
            return FieldError{kOptionKeys[i], "expected true or false"};
        }
        if (text == "true") {
            flags = static_cast<std::uint8_t>(flags | common_block::kOptions[i].mask);
        }
    }
    const std::string& other = values.at(kOtherBitsKey);
    const auto bits = TypedUnits(other, NumberRange{0, kOtherBitsMax, 0});
    if (!bits) {
        return FieldError{kOtherBitsKey, "expected a whole number from 0 to " +
                                             std::to_string(kOtherBitsMax) + ", got " + other};
    }
    // The shift binds tighter than the or: flags 0x03 with bits 5 give 0x03 | 0xA0 = 0xA3.
    block[0] = static_cast<std::uint8_t>(flags | *bits << kOtherBitsShift);
    return std::nullopt;
}

// Each constant is typed as a number, the address included, so all of them are written without
// quotes.
std::vector<FieldValue> decodeSensor(std::span<const std::uint8_t> block) {
    const auto texts = channel_constants::Decode(block, kSeparator);
    std::vector<FieldValue> fields;
    for (std::size_t i = 0; i < channel_constants::kFieldCount; ++i) {
        fields.push_back({kSensorKeys[i],
                          channel_constants::kFields[i].caption,
                          ValueType::Number,
                          texts[i],
                          {}});
    }
    return fields;
}

std::optional<FieldError> encodeSensor(const Values& values, std::span<std::uint8_t> block) {
    channel_constants::Texts texts;
    for (std::size_t i = 0; i < channel_constants::kFieldCount; ++i) {
        const std::string& text = values.at(kSensorKeys[i]);
        // Each field has its own limits and number of decimals, looked up by the same index as its
        // key and caption.
        const NumberRange range = channel_constants::TypedRange(i);
        // Only what the field holds as it stands: the codec would wrap or cut the rest.
        if (!TypedUnits(text, range)) {
            return FieldError{kSensorKeys[i],
                              RefusalText(channel_constants::kFields[i].caption, text, range, '.')};
        }
        texts[i] = text;
    }
    // Reached only when every text has passed its range check, so the block is written whole or
    // not at all.
    const auto encoded = channel_constants::Encode(texts, kSeparator);
    std::copy(encoded.begin(), encoded.end(), block.begin());
    return std::nullopt;
}

// One byte per relay holds both its purpose and its active state; the two are shown as separate
// text fields and joined again by encodeRelays.
std::vector<FieldValue> decodeRelays(std::span<const std::uint8_t> block) {
    std::vector<FieldValue> fields;
    for (std::size_t relay = 0; relay < kRelayCount; ++relay) {
        fields.push_back({relayKey("purpose", relay),
                          relayCaption(kPurposeHeading, relay),
                          ValueType::Text,
                          relay_codes::PurposeText(block[relay]),
                          {}});
        fields.push_back({relayKey("state", relay),
                          relayCaption(kStateHeading, relay),
                          ValueType::Text,
                          relay_codes::StateText(block[relay]),
                          {}});
    }
    return fields;
}

std::optional<FieldError> encodeRelays(const Values& values, std::span<std::uint8_t> block) {
    // The codes are gathered here first, so a bad value for a later relay leaves the block as it
    // was.
    std::array<std::uint8_t, kRelayCount> codes{};
    for (std::size_t relay = 0; relay < kRelayCount; ++relay) {
        const std::string purposeKey = relayKey("purpose", relay);
        const std::string stateKey = relayKey("state", relay);
        const std::string& purpose = values.at(purposeKey);
        const std::string& state = values.at(stateKey);
        if (!isRelayPurpose(purpose)) {
            return FieldError{purposeKey, "no such purpose: \"" + purpose + "\""};
        }
        if (state != relay_codes::kLow && state != relay_codes::kHigh) {
            return FieldError{stateKey, "expected \"" + std::string(relay_codes::kLow) +
                                            "\" or \"" + relay_codes::kHigh + "\", got \"" + state +
                                            "\""};
        }
        codes[relay] = relay_codes::Code(purpose, state);
    }
    std::copy(codes.begin(), codes.end(), block.begin());
    return std::nullopt;
}

// config_diff looks this field up by the same literal to choose the volume unit, so the two must
// change together.
constexpr const char* kScaleCodeKey = "scale_code";
// Shared by the three kinds of table; rowsOf and decimalRowsOf find the rows by it.
constexpr const char* kRowsKey = "rows";

// A table's first entry carries the volume unit's code where a level would be; the dialog
// shows that row's level as 0, and so does the document.
std::vector<FieldValue> decodeTable(std::span<const std::uint8_t> block) {
    StringGrid grid = tar_table::MakeGrid();
    // The result says whether volumes are in tens of litres and may be empty; an empty one gets
    // the litres heading. The code itself is read from the first entry below, so an unusual one is
    // still shown as it is.
    const auto tens = tar_table::Decode(block, grid);
    const std::uint16_t code = table_pages::EntryAt(block, 0).first;
    FieldValue rows{
        kRowsKey,
        std::string(tar_table::kLevelHeading) + "; " +
            (tens.value_or(false) ? tar_table::kTensHeading : tar_table::kLitresHeading),
        ValueType::Rows,
        {},
        {}};
    // Data starts at row 1 of the grid, with the level in column 1 and the volume in column 2.
    for (int row = 1; row <= tar_table::kRows; ++row) {
        rows.rows.emplace_back(StrToInt(grid.text(1, row)), StrToInt(grid.text(2, row)));
    }
    return {{kScaleCodeKey,
             "Единица объема: " + std::to_string(tar_table::kTensOfLitres) + " — x10 л, " +
                 std::to_string(tar_table::kLitres) + " — л",
             ValueType::Number,
             std::to_string(code),
             {}},
            std::move(rows)};
}

std::optional<FieldError> encodeTable(const Values& values, const std::vector<Row>& rows,
                                      std::span<std::uint8_t> block) {
    const NumberRange stored{0, 0xFFFF, 0};
    const std::string& codeText = values.at(kScaleCodeKey);
    // Any 16-bit code is accepted and not just the two named in the caption, so a table with
    // another code can be loaded back unchanged.
    const auto code = TypedUnits(codeText, stored);
    if (!code) {
        return FieldError{kScaleCodeKey,
                          "expected a whole number from 0 to 65535, got " + codeText};
    }
    if (rows.size() != static_cast<std::size_t>(tar_table::kRows)) {
        return FieldError{kRowsKey, "expected " + std::to_string(tar_table::kRows) + " rows, got " +
                                        std::to_string(rows.size())};
    }
    StringGrid grid = tar_table::MakeGrid();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [level, volume] = rows[i];
        const bool fits = level >= 0 && level <= 0xFFFF && volume >= 0 && volume <= 0xFFFF;
        // The first row's level has no place of its own, since the scale code is stored there;
        // anything but 0 would be lost, so it is refused.
        if (!fits || (i == 0 && level != 0)) {
            return FieldError{
                kRowsKey,
                "row " + std::to_string(i + 1) + ": " +
                    (fits ? "the first row's level is 0" : "levels and volumes are 0 to 65535"),
                i + 1};
        }
        grid.setText(1, static_cast<int>(i) + 1, std::to_string(level));
        grid.setText(2, static_cast<int>(i) + 1, std::to_string(volume));
    }
    const auto table = tar_table::Encode(grid, false);
    std::copy(table.begin(), table.end(), block.begin());
    // Has to follow the copy: it replaces whatever the encoder put in the code's place and keeps
    // the volume just written. Code 5 with a first row [0, 120] ends up as the entry {5, 120}.
    table_pages::PutEntry(
        block, 0, {static_cast<std::uint16_t>(*code), table_pages::EntryAt(block, 0).second});
    return std::nullopt;
}

// Percentages and errors are hundredths on 16 bits, temperatures a signed byte.
constexpr NumberRange kHundredths{0, 0xFFFF, 2};
// Taken from the error table's own definition, so this check and that module share one range.
constexpr NumberRange kTemperature = instrumental_error::kTypedTemperature;

// The "; " between headings is what config_diff splits on to find each column's unit, so a heading
// must not contain it.
std::string columns(const char* first, const char* second) {
    return std::string(first) + "; " + second;
}

// Every one of the 352 rows, the ones after the table's last point as well: they repeat it
// when the dialog wrote them, and hold whatever they hold when it did not.
std::vector<FieldValue> decodeExtended(std::span<const std::uint8_t> block) {
    FieldValue rows{kRowsKey,
                    columns(ext_table::kHumidityHeading, ext_table::kCorrectedHeading),
                    ValueType::DecimalRows,
                    {},
                    {},
                    {}};
    // Reads the entries directly, without the dialog's grid, and so does not stop at the table's
    // last point.
    for (std::size_t row = 0; row < static_cast<std::size_t>(ext_table::kRows); ++row) {
        const table_pages::Entry entry = table_pages::EntryAt(block, row);
        rows.decimalRows.push_back({ext_table::PercentText(entry.first, kSeparator),
                                    ext_table::PercentText(entry.second, kSeparator)});
    }
    return {std::move(rows)};
}

// Takes a row counted from 0 and reports it counted from 1, both in the message and in the field
// that the document reader uses to find the line.
std::optional<FieldError> rowError(std::size_t row, const std::string& reason) {
    return FieldError{kRowsKey, "row " + std::to_string(row + 1) + ": " + reason, row + 1};
}

std::optional<FieldError> encodeExtended(const std::vector<DecimalRow>& rows,
                                         std::span<std::uint8_t> block) {
    if (rows.size() != static_cast<std::size_t>(ext_table::kRows)) {
        return FieldError{kRowsKey, "expected " + std::to_string(ext_table::kRows) + " rows, got " +
                                        std::to_string(rows.size())};
    }
    std::vector<table_pages::Entry> entries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The size test guards the indexing, so a row with too few cells is refused like a bad
        // number. The result counts hundredths: "12.34" becomes 1234, and 655.35 is the top at
        // 65535.
        const auto humidity =
            rows[i].size() == 2 ? TypedUnits(rows[i][0], kHundredths) : std::nullopt;
        const auto corrected =
            rows[i].size() == 2 ? TypedUnits(rows[i][1], kHundredths) : std::nullopt;
        if (!humidity || !corrected) {
            return rowError(i, "percentages are 0 to 655.35, two decimals at most");
        }
        entries.push_back(table_pages::Entry{static_cast<std::uint16_t>(*humidity),
                                             static_cast<std::uint16_t>(*corrected)});
    }
    // Writing waits until the whole table has been checked.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table_pages::PutEntry(block, i, entries[i]);
    }
    return std::nullopt;
}

std::vector<FieldValue> decodeErrors(std::span<const std::uint8_t> block) {
    FieldValue rows{
        kRowsKey,
        columns(instrumental_error::kTemperatureHeading, instrumental_error::kErrorHeading),
        ValueType::DecimalRows,
        {},
        {},
        {}};
    // The number of rows comes from RowCount and not straight from the byte, since a table that
    // was never written has no real count there.
    const auto count = static_cast<std::size_t>(instrumental_error::RowCount(block[0]));
    for (std::size_t row = 0; row < count; ++row) {
        // Skips the count byte, then whole rows. The bytes EC 01 2C read as -20 degrees and 0x012C
        // = 300 hundredths: the temperature is signed and the error has its high byte first.
        const std::size_t at = 1 + instrumental_error::kRowSize * row;
        const auto temperature = static_cast<std::int8_t>(block[at]);
        const auto hundredths = static_cast<std::uint16_t>(block[at + 1] << 8 | block[at + 2]);
        rows.decimalRows.push_back(
            {std::to_string(temperature), instrumental_error::ErrorText(hundredths, kSeparator)});
    }
    return {std::move(rows)};
}

// Only the count byte and the rows it counts: what follows them stays as the document's hex
// left it. No rows over a table never written keep it so, count byte and all.
std::optional<FieldError> encodeErrors(const std::vector<DecimalRow>& rows,
                                       std::span<std::uint8_t> block) {
    // The upper limit is checked before anything is built; fewer rows are fine, down to none.
    if (rows.size() > static_cast<std::size_t>(instrumental_error::kMostRows)) {
        return FieldError{kRowsKey, "expected at most " +
                                        std::to_string(instrumental_error::kMostRows) +
                                        " rows, got " + std::to_string(rows.size())};
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto temperature =
            rows[i].size() == 2 ? TypedUnits(rows[i][0], kTemperature) : std::nullopt;
        const auto error = rows[i].size() == 2 ? TypedUnits(rows[i][1], kHundredths) : std::nullopt;
        if (!temperature) {
            return rowError(i, "temperatures are whole degrees from -128 to 127");
        }
        if (!error) {
            return rowError(i, "errors are 0 to 655.35 pF, two decimals at most");
        }
        // Keeps the low eight bits, which is the two's complement form that decodeErrors reads
        // back: -20 becomes 0xEC.
        bytes.push_back(
            static_cast<std::uint8_t>(static_cast<unsigned long long>(*temperature) & 0xFFU));
        bytes.push_back(static_cast<std::uint8_t>(*error >> 8));
        bytes.push_back(static_cast<std::uint8_t>(*error & 0xFF));
    }
    // Writing a count of 0 here would turn a table that was never written into an empty one, and
    // the image would no longer match its source.
    if (rows.empty() && instrumental_error::NeverWritten(block[0])) {
        return std::nullopt;
    }
    block[0] = static_cast<std::uint8_t>(rows.size());
    std::copy(bytes.begin(), bytes.end(), block.begin() + 1);
    return std::nullopt;
}

// The map built by byKey carries texts only, so rows have to be taken from the original list.
std::vector<DecimalRow> decimalRowsOf(const std::vector<FieldValue>& values) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [](const FieldValue& v) { return v.key == kRowsKey; });
    return found == values.end() ? std::vector<DecimalRow>{} : found->decimalRows;
}

// How many bytes at the start of a block its fields account for whatever it holds. It should
// change together with the matching codec: a byte counted here but not written by the codec would
// be missing from the document.
std::size_t coveredBytes(BlockKind kind) {
    switch (kind) {
    case BlockKind::Common:
        return 1;
    case BlockKind::Sensor:
        return channel_constants::kBlockSize;
    case BlockKind::Relays:
        return kRelayCount;
    case BlockKind::Table:
        return layout::kCalibrationTableSize;
    case BlockKind::Extended:
        return layout::kExtendedTableSize;
    case BlockKind::Errors:
        // Nothing is certain for this kind; Covered with a block's bytes adds the count byte and
        // the rows in use.
        return 0;
    }
    return 0;
}

// The counterpart of decimalRowsOf for tables of whole-number level and volume pairs.
std::vector<Row> rowsOf(const std::vector<FieldValue>& values) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [](const FieldValue& v) { return v.key == kRowsKey; });
    return found == values.end() ? std::vector<Row>{} : found->rows;
}

} // namespace

// The block must span the full size of its kind, as the codecs index into it without checking. The
// order of the fields depends on the kind alone, and config_diff relies on that to pair two
// decodings.
std::vector<FieldValue> Decode(BlockKind kind, std::span<const std::uint8_t> block) {
    switch (kind) {
    case BlockKind::Common:
        return decodeCommon(block);
    case BlockKind::Sensor:
        return decodeSensor(block);
    case BlockKind::Relays:
        return decodeRelays(block);
    case BlockKind::Table:
        return decodeTable(block);
    case BlockKind::Extended:
        return decodeExtended(block);
    case BlockKind::Errors:
        return decodeErrors(block);
    }
    return {};
}

std::optional<FieldError> Encode(BlockKind kind, const std::vector<FieldValue>& values,
                                 std::span<std::uint8_t> block) {
    // A copy of the old bytes serves twice: it is decoded for the list of expected keys, and it is
    // put back if a codec fails.
    const std::vector<std::uint8_t> before(block.begin(), block.end());
    Values found;
    if (auto error = byKey(Decode(kind, before), values, found)) {
        return error;
    }
    std::optional<FieldError> error;
    switch (kind) {
    case BlockKind::Common:
        error = encodeCommon(found, block);
        break;
    case BlockKind::Sensor:
        error = encodeSensor(found, block);
        break;
    case BlockKind::Relays:
        error = encodeRelays(found, block);
        break;
    case BlockKind::Table:
        error = encodeTable(found, rowsOf(values), block);
        break;
    case BlockKind::Extended:
        error = encodeExtended(decimalRowsOf(values), block);
        break;
    case BlockKind::Errors:
        error = encodeErrors(decimalRowsOf(values), block);
        break;
    }
    // Keeps the promise that a refused set of values leaves the block unchanged, even for a codec
    // that had already begun to write.
    if (error) {
        std::copy(before.begin(), before.end(), block.begin());
    }
    return error;
}

// Covered bytes always form one stretch from the start of the block, so a count is enough to
// describe them.
std::vector<bool> Covered(BlockKind kind) {
    std::vector<bool> covered(DescriptorOf(kind).size, false);
    std::fill_n(covered.begin(), coveredBytes(kind), true);
    return covered;
}

// The coverage that holds for any image of this layout. Loading uses it to know which runs of hex
// a document must have.
std::vector<bool> CoveredImage() {
    std::vector<bool> covered(layout::kImageSize, false);
    for (const BlockDescriptor& block : kBlockDescriptors) {
        const std::size_t channels = block.numbered ? kChannelCount : 1;
        const std::size_t count = coveredBytes(block.kind);
        for (std::size_t channel = 0; channel < channels; ++channel) {
            std::fill_n(covered.begin() +
                            static_cast<std::ptrdiff_t>(block.offset + block.size * channel),
                        count, true);
        }
    }
    return covered;
}

// Must be true for each kind whose coverage depends on its content. Load reads these blocks after
// the hex, and the image overload of CoveredImage looks again only at them.
bool CoverageVaries(BlockKind kind) {
    return kind == BlockKind::Errors;
}

std::vector<bool> Covered(BlockKind kind, std::span<const std::uint8_t> block) {
    std::vector<bool> covered = Covered(kind);
    // The emptiness test has to precede block[0]. A table never written stays uncovered, count
    // byte included, so that byte travels as hex and comes back as it was.
    if (kind == BlockKind::Errors && !block.empty() &&
        !instrumental_error::NeverWritten(block[0])) {
        // The size worked out from the count byte is limited to the block, so the fill cannot run
        // past the mask.
        std::fill_n(covered.begin(), std::min(covered.size(), instrumental_error::TableSize(block)),
                    true);
    }
    return covered;
}

// Starts from the fixed mask and replaces the part of each varying block with one worked out from
// that channel's bytes, so two channels can differ. The span must hold the whole image, since the
// blocks are cut out by their offsets.
std::vector<bool> CoveredImage(std::span<const std::uint8_t> image) {
    std::vector<bool> covered = CoveredImage();
    for (const BlockDescriptor& block : kBlockDescriptors) {
        if (!CoverageVaries(block.kind)) {
            continue;
        }
        const std::size_t channels = block.numbered ? kChannelCount : 1;
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const std::size_t offset = block.offset + block.size * channel;
            const auto mask = Covered(block.kind, image.subspan(offset, block.size));
            std::copy(mask.begin(), mask.end(),
                      covered.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    return covered;
}

} // namespace tl7r::config_fields
