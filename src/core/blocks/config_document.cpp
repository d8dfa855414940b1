#include "core/blocks/config_document.h"

#include "core/blocks/config_fields.h"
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

constexpr const char* kUnmapped = "unmapped";
constexpr std::size_t kHexBytesPerLine = 64;
constexpr const char* kHexDigits = "0123456789ABCDEF";

struct Run {
    std::size_t offset;
    std::size_t size;
};

std::size_t channelsOf(const BlockDescriptor& block) {
    return block.numbered ? kChannelCount : 1;
}

bool hasFields(const BlockDescriptor& block) {
    const std::vector<std::uint8_t> sample(block.size, 0);
    return !config_fields::Decode(block.kind, sample).empty();
}

// The bytes of the image no field covers, in runs.
std::vector<Run> unmappedRuns() {
    const std::vector<bool> covered = config_fields::CoveredImage();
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

std::span<const std::uint8_t> blockOf(const SettingsImage& image, const BlockDescriptor& block,
                                      std::size_t channel) {
    return std::span<const std::uint8_t>(image).subspan(block.offset + block.size * channel,
                                                        block.size);
}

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

std::string sectionName(const BlockDescriptor& block, std::size_t channel) {
    return block.numbered ? std::string(block.name) + "." + std::to_string(channel + 1)
                          : std::string(block.name);
}

void writeSection(std::ostream& out, const std::string& name,
                  const std::vector<FieldValue>& fields) {
    out << '[' << name << "]\n";
    for (const FieldValue& field : fields) {
        out << "# " << field.caption << '\n' << field.key << " = ";
        if (field.type == ValueType::Rows) {
            out << "[\n";
            for (const auto& [first, second] : field.rows) {
                out << "    [" << first << ", " << second << "],\n";
            }
            out << "]\n";
            continue;
        }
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
    }
    return "a value";
}

// The value's text as the field model takes it, or nothing when its type is not the field's.
std::optional<std::string> valueText(const toml::node& node, ValueType type) {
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
        if (node.is_array()) {
            return std::string();
        }
        break;
    }
    return std::nullopt;
}

class Reader {
public:
    Reader(std::string_view document, const std::string& file)
        : file_(file),
          endLine_(1 + static_cast<long>(std::count(document.begin(), document.end(), '\n'))) {}

    [[noreturn]] void fail(long line, const std::string& reason) const {
        throw LoadError(file_, line, reason);
    }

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
        for (const auto& [key, node] : table) {
            if (std::find(names.begin(), names.end(), std::string(key.str())) == names.end()) {
                fail(lineOf(node), "unknown key " + std::string(key.str()) +
                                       (section.empty() ? "" : " in [" + section + "]"));
            }
        }
    }

    void readBlock(const toml::table& table, const std::string& section,
                   const BlockDescriptor& block, std::span<std::uint8_t> bytes) const {
        const std::vector<FieldValue> expected = config_fields::Decode(block.kind, bytes);
        std::vector<std::string> keys;
        for (const FieldValue& field : expected) {
            keys.push_back(field.key);
        }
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
            values.push_back({field.key, field.caption, field.type, std::move(*text), {}});
            if (field.type == ValueType::Rows) {
                values.back().rows = rowsIn(*node->as_array(), field.key, section);
            }
        }
        if (const auto error = config_fields::Encode(block.kind, values, bytes)) {
            const toml::node* node = table.get(error->key);
            const toml::array* rows = node != nullptr ? node->as_array() : nullptr;
            if (rows != nullptr && error->row > 0 && error->row <= rows->size()) {
                node = &(*rows)[error->row - 1];
            }
            fail(node != nullptr ? lineOf(*node) : lineOf(table),
                 error->key + " in [" + section + "]: " + error->reason);
        }
    }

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

    void readUnmapped(const toml::table& table, SettingsImage& image) const {
        const std::vector<Run> runs = unmappedRuns();
        std::vector<std::string> keys;
        for (const Run& run : runs) {
            keys.push_back(std::to_string(run.offset));
        }
        onlyKeys(table, keys, kUnmapped);
        for (const Run& run : runs) {
            const std::string key = std::to_string(run.offset);
            const toml::node* node = table.get(key);
            if (node == nullptr) {
                fail(lineOf(table), "missing key \"" + key + "\" in [unmapped]");
            }
            const toml::array* lines = node->as_array();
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
                fail(lineOf(*node), "\"" + key + "\" in [unmapped]: expected an array of strings");
            }
            const auto notHex =
                std::find_if(hex.begin(), hex.end(), [](char c) { return digit(c) < 0; });
            if (notHex != hex.end()) {
                fail(lineOf(*node), "\"" + key + "\" in [unmapped]: byte " +
                                        std::to_string((notHex - hex.begin()) / 2) +
                                        " is not hexadecimal");
            }
            if (hex.size() != 2 * run.size) {
                fail(lineOf(*node), "\"" + key + "\" in [unmapped]: expected " +
                                        std::to_string(run.size) + " bytes, got " +
                                        std::to_string(hex.size() / 2) +
                                        (hex.size() % 2 != 0 ? " and a half" : ""));
            }
            for (std::size_t i = 0; i < run.size; ++i) {
                image[run.offset + i] =
                    static_cast<std::uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
            }
        }
    }

private:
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

    const std::string& file_;
    long endLine_;
};

} // namespace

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
    for (const Run& run : unmappedRuns()) {
        out << '"' << run.offset << "\" = [\n";
        for (std::size_t at = 0; at < run.size; at += kHexBytesPerLine) {
            out << "    \"";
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
    reader.onlyKeys(root, sections, "");
    SettingsImage image{};
    for (const BlockDescriptor& block : kBlockDescriptors) {
        if (!hasFields(block)) {
            continue;
        }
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
            const toml::table& table =
                block.numbered ? reader.tableIn(top, channels[channel], section) : top;
            const auto bytes = std::span<std::uint8_t>(image).subspan(
                block.offset + block.size * channel, block.size);
            reader.readBlock(table, section, block, bytes);
        }
    }
    reader.readUnmapped(reader.tableIn(root, kUnmapped, kUnmapped), image);
    return image;
}

} // namespace tl7r::config_document
