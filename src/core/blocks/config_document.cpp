/*
 * Writes a settings image as a TOML document and reads such a document back into an image. Dump
 * decodes each block through config_fields into a section and puts the bytes left uncovered into
 * [unmapped] as hex. Load parses the text, then fills an image in a set order: blocks of fixed
 * coverage, the hex, and last the blocks whose coverage depends on their content. Reader does the
 * checking on the way and turns the first problem into a LoadError with a line number, so a caller
 * gets either a complete image or an exception.
 */
#include "core/blocks/config_document.h"

#include "core/blocks/config_fields.h"
#include "core/blocks/instrumental_error.h"
#include "core/blocks/number_text.h"
#include "core/foundation/line_constants.h"
#include "core/settings/block_kinds.h"

#include <toml++/toml.h>

#include <algorithm>
#include <map>
#include <span>
#include <sstream>
#include <vector>

namespace tl7r::config_document {
namespace {

using config_fields::FieldValue;
using config_fields::ValueType;

// Dump and Load share this section name, so what one writes the other looks for.
constexpr const char* kUnmapped = "unmapped";
// Affects the layout of the text alone: the reader joins the strings of a run before decoding
// them, so other line lengths load as well.
constexpr std::size_t kHexBytesPerLine = 64;
constexpr const char* kHexDigits = "0123456789ABCDEF";

// A stretch of uncovered bytes, with its offset counted from the start of the image. The offset
// also serves as the key in [unmapped].
struct Run {
    std::size_t offset;
    std::size_t size;
};

std::size_t channelsOf(const BlockDescriptor& block) {
    return block.numbered ? kChannelCount : 1;
}

// Asks the decoder with a block of zeros whether this kind has fields at all. The content does not
// matter: an error table with no rows still returns its rows field, so it keeps its section.
bool hasFields(const BlockDescriptor& block) {
    const std::vector<std::uint8_t> sample(block.size, 0);
    return !config_fields::Decode(block.kind, sample).empty();
}

// The bytes no field covers, in runs.
std::vector<Run> unmappedRuns(const std::vector<bool>& covered) {
    // Runs come out in ascending order and as long as possible, so two of them never touch. With
    // bytes 1, 2 and 4 of five uncovered the result is {1, 2} and {4, 1}.
    std::vector<Run> runs;
    for (std::size_t at = 0; at < covered.size();) {
        if (covered[at]) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < covered.size() && !covered[at]) {
            ++at;
        }
        runs.push_back({start, at - start});
    }
    return runs;
}

// Where blocks lie whose fields cover more or less of them by what they hold.
std::vector<bool> varyingBytes() {
    // Works from the descriptors alone, because Load needs the answer before it has an image to
    // look at.
    std::vector<bool> varying(layout::kImageSize, false);
    for (const BlockDescriptor& block : kBlockDescriptors) {
        if (config_fields::CoverageVaries(block.kind)) {
            std::fill_n(varying.begin() + static_cast<std::ptrdiff_t>(block.offset),
                        ExtentOf(block), true);
        }
    }
    return varying;
}

std::span<const std::uint8_t> blockOf(const SettingsImage& image, const BlockDescriptor& block,
                                      std::size_t channel) {
    return std::span<const std::uint8_t>(image).subspan(block.offset + block.size * channel,
                                                        block.size);
}

// Makes a TOML basic string, in which a bare quote would end the text and a bare backslash would
// start an escape.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

// The dot matters to TOML: [sensor.1] is a table "1" inside a table "sensor", which is why Load
// goes down two levels for numbered blocks.
std::string sectionName(const BlockDescriptor& block, std::size_t channel) {
    return block.numbered ? std::string(block.name) + "." + std::to_string(channel + 1)
                          : std::string(block.name);
}

void writeSection(std::ostream& out, const std::string& name,
                  const std::vector<FieldValue>& fields) {
    out << '[' << name << "]\n";
    for (const FieldValue& field : fields) {
        // The caption goes into a TOML comment, so it has to stay on one line; a line break in it
        // would turn its rest into document text.
        out << "# " << field.caption << '\n' << field.key << " = ";
        if (field.type == ValueType::Rows) {
            out << "[\n";
            for (const auto& [first, second] : field.rows) {
                // TOML allows a comma after the last element of an array, so the last row needs no
                // special case.
                out << "    [" << first << ", " << second << "],\n";
            }
            out << "]\n";
            continue;
        }
        if (field.type == ValueType::DecimalRows) {
            out << "[\n";
            for (const auto& row : field.decimalRows) {
                std::string cells;
                for (const std::string& cell : row) {
                    cells += (cells.empty() ? "" : ", ") + cell;
                }
                out << "    [" << cells << "],\n";
            }
            out << "]\n";
            continue;
        }
        // Numbers and booleans are already spelled as TOML expects, with a point as the decimal
        // separator, so only strings need quoting.
        out << (field.type == ValueType::Text ? quoted(field.text) : field.text) << '\n';
    }
    out << '\n';
}

long lineOf(const toml::node& node) {
    return static_cast<long>(node.source().begin.line);
}

std::string typeName(ValueType type) {
    switch (type) {
    case ValueType::Boolean:
        return "true or false";
    case ValueType::Number:
        return "a number";
    case ValueType::Text:
        return "a string";
    case ValueType::Rows:
        return "an array of [level, volume] rows";
    case ValueType::DecimalRows:
        return "an array of rows of numbers";
    }
    return "a value";
}

// The value's text as the field model takes it, or nothing when its type is not the field's.
std::optional<std::string> valueText(const toml::node& node, ValueType type) {
    // An empty result means the wrong type, which differs from an empty string. Integers and
    // floats are separate node types in TOML, so both are tried for a number.
    switch (type) {
    case ValueType::Boolean:
        if (const auto* value = node.as_boolean()) {
            return value->get() ? "true" : "false";
        }
        break;
    case ValueType::Number:
        if (const auto* value = node.as_integer()) {
            return std::to_string(value->get());
        }
        if (const auto* value = node.as_floating_point()) {
            return FloatText(value->get(), '.');
        }
        break;
    case ValueType::Text:
        if (const auto* value = node.as_string()) {
            return value->get();
        }
        break;
    case ValueType::Rows:
    case ValueType::DecimalRows:
        if (node.is_array()) {
            // The empty text only says that the type fits; readBlock fetches the rows themselves
            // with rowsIn or decimalRowsIn.
            return std::string();
        }
        break;
    }
    return std::nullopt;
}

// Checks the parsed document against the field model and copies its values into the bytes it is
// given. It keeps no state between calls beyond the file name and the last line, which serve the
// error messages.
class Reader {
public:
    // Something missing has no line of its own, so the document's last line stands in: one more
    // than its line breaks, giving 3 for a text with two of them.
    Reader(std::string_view document, const std::string& file)
        : file_(file),
          endLine_(1 + static_cast<long>(std::count(document.begin(), document.end(), '\n'))) {}

    // Being noreturn, it lets callers use a pointer right after the null check that ends in fail.
    [[noreturn]] void fail(long line, const std::string& reason) const {
        throw LoadError(file_, line, reason);
    }

    // The key is looked up one level down while section is the full name for the message: key "1"
    // in the table of "sensor" is reported as [sensor.1].
    const toml::table& tableIn(const toml::table& parent, const std::string& key,
                               const std::string& section) const {
        const toml::node* node = parent.get(key);
        if (node == nullptr) {
            fail(endLine_, "missing section [" + section + "]");
        }
        if (!node->is_table()) {
            fail(lineOf(*node), "[" + section + "] is not a table");
        }
        return *node->as_table();
    }

    // Every key of table must be one of names.
    void onlyKeys(const toml::table& table, const std::vector<std::string>& names,
                  const std::string& section) const {
        // An empty section name stands for the document's top level, and the message then leaves
        // the section out.
        for (const auto& [key, node] : table) {
            if (std::find(names.begin(), names.end(), std::string(key.str())) == names.end()) {
                fail(lineOf(node), "unknown key " + std::string(key.str()) +
                                       (section.empty() ? "" : " in [" + section + "]"));
            }
        }
    }

    void readBlock(const toml::table& table, const std::string& section,
                   const BlockDescriptor& block, std::span<std::uint8_t> bytes) const {
        // The decoded values are not used here, only the shape: keys, types, captions and row
        // width. Whatever the bytes hold at this point is therefore good enough.
        const std::vector<FieldValue> expected = config_fields::Decode(block.kind, bytes);
        std::vector<std::string> keys;
        for (const FieldValue& field : expected) {
            keys.push_back(field.key);
        }
        // Unknown keys are refused before missing ones, so a misspelt key is reported under the
        // name the document gives it.
        onlyKeys(table, keys, section);
        std::vector<FieldValue> values;
        for (const FieldValue& field : expected) {
            const toml::node* node = table.get(field.key);
            if (node == nullptr) {
                fail(lineOf(table), "missing key " + field.key + " in [" + section + "]");
            }
            auto text = valueText(*node, field.type);
            if (!text) {
                fail(lineOf(*node),
                     field.key + " in [" + section + "]: expected " + typeName(field.type));
            }
            // The order matches FieldValue's members. Rows start out empty and are filled just
            // below when the type calls for them.
            values.push_back({field.key, field.caption, field.type, std::move(*text), {}});
            if (field.type == ValueType::Rows) {
                values.back().rows = rowsIn(*node->as_array(), field.key, section);
            }
            if (field.type == ValueType::DecimalRows) {
                // The width comes from the first decoded row. An error table without rows has none
                // to measure, so its two columns are given outright.
                values.back().decimalRows = decimalRowsIn(
                    *node->as_array(), field.key, section,
                    field.decimalRows.empty() ? std::size_t{2} : field.decimalRows[0].size());
            }
        }
        if (const auto error = config_fields::Encode(block.kind, values, bytes)) {
            const toml::node* node = table.get(error->key);
            const toml::array* rows = node != nullptr ? node->as_array() : nullptr;
            // error->row counts from 1, and 0 means that the fault is not in a row. Row 3
            // therefore points at element 2, and otherwise the line is that of the key.
            if (rows != nullptr && error->row > 0 && error->row <= rows->size()) {
                node = &(*rows)[error->row - 1];
            }
            fail(node != nullptr ? lineOf(*node) : lineOf(table),
                 error->key + " in [" + section + "]: " + error->reason);
        }
    }

    // Checks the form alone: two TOML integers per row, so that 12.0 is refused. The number of
    // rows and their ranges are left to Encode.
    std::vector<config_fields::Row> rowsIn(const toml::array& array, const std::string& key,
                                           const std::string& section) const {
        std::vector<config_fields::Row> rows;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const toml::array* row = array[i].as_array();
            if (row == nullptr || row->size() != 2 || !(*row)[0].is_integer() ||
                !(*row)[1].is_integer()) {
                fail(lineOf(array[i]), key + " in [" + section + "]: row " + std::to_string(i + 1) +
                                           ": expected [level, volume], two whole numbers");
            }
            rows.emplace_back((*row)[0].as_integer()->get(), (*row)[1].as_integer()->get());
        }
        return rows;
    }

    // Each row of `width` numbers, each kept as its text for the field to judge.
    std::vector<config_fields::DecimalRow> decimalRowsIn(const toml::array& array,
                                                         const std::string& key,
                                                         const std::string& section,
                                                         std::size_t width) const {
        std::vector<config_fields::DecimalRow> rows;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const toml::array* row = array[i].as_array();
            config_fields::DecimalRow cells;
            // A cell that is not a number is skipped, which leaves cells shorter than the row.
            // [20, "x"] gives one cell instead of two and fails the width test below.
            for (std::size_t j = 0; row != nullptr && j < row->size(); ++j) {
                if (auto text = valueText((*row)[j], ValueType::Number)) {
                    cells.push_back(std::move(*text));
                }
            }
            if (row == nullptr || row->size() != width || cells.size() != width) {
                fail(lineOf(array[i]), key + " in [" + section + "]: row " + std::to_string(i + 1) +
                                           ": expected " + std::to_string(width) + " numbers");
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }

    // The runs every image has are each required at their size. A block whose fields cover
    // more or less of it may have any runs within it: they go in before the fields, which
    // then take what is theirs.
    void readUnmapped(const toml::table& table, SettingsImage& image) const {
        const std::vector<bool> varying = varyingBytes();
        // The overload without an image counts the error tables as uncovered; marking them through
        // varying leaves just the runs that do not depend on content.
        std::vector<bool> fixed = config_fields::CoveredImage();
        for (std::size_t at = 0; at < fixed.size(); ++at) {
            fixed[at] = fixed[at] || varying[at];
        }
        const std::vector<Run> runs = unmappedRuns(fixed);
        std::vector<std::string> keys;
        for (const Run& run : runs) {
            keys.push_back(std::to_string(run.offset));
        }
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            if (std::find(keys.begin(), keys.end(), name) != keys.end()) {
                continue;
            }
            // Converting the number back to text admits one spelling per offset, so "007" is
            // refused where "7" may pass. The null test has to come first, since the later
            // conditions use the value, and the range keeps the index inside varying.
            const auto offset =
                TypedUnits(name, NumberRange{0, static_cast<long long>(layout::kImageSize) - 1, 0});
            if (!offset || std::to_string(*offset) != name ||
                !varying[static_cast<std::size_t>(*offset)]) {
                fail(lineOf(node), "unknown key " + name + " in [" + kUnmapped + "]");
            }
            // No size is passed because the length of such a run depends on how many rows the
            // table had.
            const std::vector<std::uint8_t> bytes = hexIn(node, name, std::nullopt);
            const auto at = static_cast<std::size_t>(*offset);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // Each byte is checked and not just the first, so a long run cannot spill over
                // into bytes that belong to other fields. The bounds test precedes the lookup.
                if (at + i >= varying.size() || !varying[at + i]) {
                    fail(lineOf(node), "\"" + name + "\" in [unmapped]: byte " + std::to_string(i) +
                                           " falls outside the tables");
                }
                image[at + i] = bytes[i];
            }
        }
        for (const Run& run : runs) {
            const std::string key = std::to_string(run.offset);
            const toml::node* node = table.get(key);
            if (node == nullptr) {
                fail(lineOf(table), "missing key \"" + key + "\" in [unmapped]");
            }
            // Passing the size makes hexIn refuse a shorter or longer run, so the copy fills
            // exactly the bytes from run.offset on.
            const std::vector<std::uint8_t> bytes = hexIn(*node, key, run.size);
            std::copy(bytes.begin(), bytes.end(),
                      image.begin() + static_cast<std::ptrdiff_t>(run.offset));
        }
    }

private:
    // The bytes of one run; size, when given, is how many there must be.
    std::vector<std::uint8_t> hexIn(const toml::node& node, const std::string& key,
                                    std::optional<std::size_t> size) const {
        // A null pointer marks bad input from here on, whether the node is no array or one of its
        // elements is no string. An empty array is well formed and gives zero bytes.
        const toml::array* lines = node.as_array();
        std::string hex;
        for (std::size_t i = 0; lines != nullptr && i < lines->size(); ++i) {
            const auto* line = (*lines)[i].as_string();
            if (line == nullptr) {
                lines = nullptr;
                break;
            }
            hex += line->get();
        }
        if (lines == nullptr) {
            fail(lineOf(node), "\"" + key + "\" in [unmapped]: expected an array of strings");
        }
        const auto notHex =
            std::find_if(hex.begin(), hex.end(), [](char c) { return digit(c) < 0; });
        if (notHex != hex.end()) {
            // Two digits make a byte, so a bad character at index 5 is reported in byte 2,
            // counting from 0.
            fail(lineOf(node), "\"" + key + "\" in [unmapped]: byte " +
                                   std::to_string((notHex - hex.begin()) / 2) +
                                   " is not hexadecimal");
        }
        // An odd number of digits is refused even when no size is asked for. Seven digits where 4
        // bytes are due read as "expected 4 bytes, got 3 and a half".
        if ((size && hex.size() != 2 * *size) || hex.size() % 2 != 0) {
            fail(lineOf(node), "\"" + key + "\" in [unmapped]: expected " +
                                   (size ? std::to_string(*size) : "whole") + " bytes, got " +
                                   std::to_string(hex.size() / 2) +
                                   (hex.size() % 2 != 0 ? " and a half" : ""));
        }
        std::vector<std::uint8_t> bytes(hex.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The first digit is the high half: "4F" gives 4 << 4 | 15, which is 0x4F.
            bytes[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
        }
        return bytes;
    }

    // Takes either case, although Dump writes capitals, and returns -1 for any other character,
    // which hexIn tests before it decodes.
    static int digit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    }

    // A reference, so the caller's string must outlive the reader; in Load it is the function's
    // own parameter.
    const std::string& file_;
    long endLine_;
};

} // namespace

// The full message goes to what(), while the line and the bare reason are kept apart for callers
// that place the error themselves.
LoadError::LoadError(const std::string& file, long line, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason), line_(line),
      reason_(reason) {}

std::string Dump(const SettingsImage& image) {
    std::ostringstream out;
    out << "# Settings image of the processing unit, " << layout::kImageSize
        << " bytes: each block's fields\n"
           "# in the units its dialog shows, the dialog's caption above each, and the bytes no\n"
           "# field covers in [unmapped].\n\n";
    for (const BlockDescriptor& block : kBlockDescriptors) {
        for (std::size_t channel = 0; channel < channelsOf(block) && hasFields(block); ++channel) {
            writeSection(out, sectionName(block, channel),
                         config_fields::Decode(block.kind, blockOf(image, block, channel)));
        }
    }
    out << "[" << kUnmapped << "]\n"
        << "# The bytes no field covers, hexadecimal, by their offset in the image.\n";
    // The image itself is passed so that the rows an error table holds count as covered and the
    // bytes after them land in the hex.
    for (const Run& run : unmappedRuns(config_fields::CoveredImage(image))) {
        out << '"' << run.offset << "\" = [\n";
        for (std::size_t at = 0; at < run.size; at += kHexBytesPerLine) {
            out << "    \"";
            // The last line of a run may be short: 100 bytes are written as 64 and then 36.
            for (std::size_t i = at; i < std::min(run.size, at + kHexBytesPerLine); ++i) {
                const std::uint8_t byte = image[run.offset + i];
                out << kHexDigits[byte >> 4] << kHexDigits[byte & 0x0F];
            }
            out << "\",\n";
        }
        out << "]\n";
    }
    return out.str();
}

SettingsImage Load(std::string_view document, const std::string& file) {
    toml::table root;
    try {
        // The parser's own exception is turned into LoadError, so callers have one type to catch
        // for bad syntax and bad content alike.
        root = toml::parse(document, file);
    } catch (const toml::parse_error& error) {
        throw LoadError(file, static_cast<long>(error.source().begin.line),
                        std::string(error.description()));
    }
    const Reader reader(document, file);
    std::vector<std::string> sections{kUnmapped};
    for (const BlockDescriptor& block : kBlockDescriptors) {
        if (hasFields(block)) {
            sections.emplace_back(block.name);
        }
    }
    // This catches unknown sections only; a missing one is found later, when tableIn asks for it.
    reader.onlyKeys(root, sections, "");
    SettingsImage image{};
    // An instrumental error table's bytes after its rows are hex, which goes in first; where
    // the document gives none, they are the filler an emptied table has.
    const std::vector<std::uint8_t> emptied =
        instrumental_error::Encode(instrumental_error::MakeGrid(), '.').block;
    const BlockDescriptor& errors = DescriptorOf(BlockKind::Errors);
    // Every channel gets the filler before any reading starts, so hex and rows from the document
    // land on top of it.
    for (std::size_t channel = 0; channel < channelsOf(errors); ++channel) {
        std::copy(emptied.begin(), emptied.end(),
                  image.begin() +
                      static_cast<std::ptrdiff_t>(errors.offset + errors.size * channel));
    }
    // The blocks whose fields cover more or less of them by what they hold come last: their
    // hex goes in first and their fields then take what is theirs.
    const auto readBlocks = [&](bool varying) {
        for (const BlockDescriptor& block : kBlockDescriptors) {
            if (!hasFields(block) || config_fields::CoverageVaries(block.kind) != varying) {
                continue;
            }
            // For a numbered block the message names the first channel, so a document with no
            // sensor table at all is told that [sensor.1] is missing.
            const toml::table& top = reader.tableIn(root, block.name, sectionName(block, 0));
            std::vector<std::string> channels;
            for (std::size_t channel = 0; block.numbered && channel < kChannelCount; ++channel) {
                channels.push_back(std::to_string(channel + 1));
            }
            if (block.numbered) {
                reader.onlyKeys(top, channels, block.name);
            }
            for (std::size_t channel = 0; channel < channelsOf(block); ++channel) {
                const std::string section = sectionName(block, channel);
                // A numbered block has a table per channel, each of them required; any other block
                // keeps its keys directly in the top one.
                const toml::table& table =
                    block.numbered ? reader.tableIn(top, channels[channel], section) : top;
                const auto bytes = std::span<std::uint8_t>(image).subspan(
                    block.offset + block.size * channel, block.size);
                reader.readBlock(table, section, block, bytes);
            }
        }
    };
    readBlocks(false);
    reader.readUnmapped(reader.tableIn(root, kUnmapped, kUnmapped), image);
    // If this pass ran before the hex, a run could overwrite the count byte and rows just written.
    // It also lets an empty rows array see whether the hex restored a table that was never
    // written.
    readBlocks(true);
    return image;
}

} // namespace tl7r::config_document
