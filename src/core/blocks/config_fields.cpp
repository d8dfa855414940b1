#include "core/blocks/config_fields.h"

#include "core/blocks/channel_constants.h"
#include "core/blocks/common_block.h"
#include "core/blocks/number_text.h"
#include "core/blocks/relay_codes.h"
#include "core/foundation/line_constants.h"

#include <algorithm>
#include <array>
#include <map>

namespace tl7r::config_fields {
namespace {

constexpr char kSeparator = '.';

// The common block's flag byte also carries bits no option names; they travel as a number
// of their own so a dump of a unit that sets them loads back to the same byte.
constexpr const char* kOtherBitsKey = "other_bits";
constexpr unsigned kOtherBitsShift = 5;
constexpr unsigned kOtherBitsMax = 0xFFU >> kOtherBitsShift;

constexpr std::array<const char*, 5> kOptionKeys{
    "active_mode", "oven_smi1", "calendar", "humidity_correction", "density_with_humidity",
};
static_assert(kOptionKeys.size() == common_block::kOptions.size());
static_assert(common_block::kKnownOptions == (1U << kOtherBitsShift) - 1U);

constexpr std::array<const char*, channel_constants::kFieldCount> kSensorKeys{
    "address", "timeout_ms", "t01",  "ck1",  "cd1", "cd2", "k",
    "do",      "kd",         "tcd1", "tcd2", "min", "max", "alarm_max",
};

constexpr const char* kPurposeHeading = "Назанчение";
constexpr const char* kStateHeading = "Активное состояние";

std::string relayKey(const char* what, std::size_t relay) {
    return std::string(what) + "_" + std::to_string(relay + 1);
}

std::string relayCaption(const char* heading, std::size_t relay) {
    return "РЕЛЕ #" + std::to_string(relay + 1) + ", " + heading;
}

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
    for (const FieldValue& value : values) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](const FieldValue& e) { return e.key == value.key; });
        if (!known) {
            return FieldError{value.key, "unknown key"};
        }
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
        fields.push_back({kOptionKeys[i], option.caption, ValueType::Boolean,
                          (flags & option.mask) != 0 ? "true" : "false"});
    }
    fields.push_back({kOtherBitsKey, "Биты 5..7 байта настроек, которые конфигуратор не меняет",
                      ValueType::Number, std::to_string(unsigned{block[0]} >> kOtherBitsShift)});
    return fields;
}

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
    block[0] = static_cast<std::uint8_t>(flags | *bits << kOtherBitsShift);
    return std::nullopt;
}

std::vector<FieldValue> decodeSensor(std::span<const std::uint8_t> block) {
    const auto texts = channel_constants::Decode(block, kSeparator);
    std::vector<FieldValue> fields;
    for (std::size_t i = 0; i < channel_constants::kFieldCount; ++i) {
        fields.push_back(
            {kSensorKeys[i], channel_constants::kFields[i].caption, ValueType::Number, texts[i]});
    }
    return fields;
}

std::optional<FieldError> encodeSensor(const Values& values, std::span<std::uint8_t> block) {
    channel_constants::Texts texts;
    for (std::size_t i = 0; i < channel_constants::kFieldCount; ++i) {
        const std::string& text = values.at(kSensorKeys[i]);
        const NumberRange range = channel_constants::TypedRange(i);
        // Only what the field holds as it stands: the codec would wrap or cut the rest.
        if (!TypedUnits(text, range)) {
            return FieldError{kSensorKeys[i],
                              RefusalText(channel_constants::kFields[i].caption, text, range, '.')};
        }
        texts[i] = text;
    }
    const auto encoded = channel_constants::Encode(texts, kSeparator);
    std::copy(encoded.begin(), encoded.end(), block.begin());
    return std::nullopt;
}

std::vector<FieldValue> decodeRelays(std::span<const std::uint8_t> block) {
    std::vector<FieldValue> fields;
    for (std::size_t relay = 0; relay < kRelayCount; ++relay) {
        fields.push_back({relayKey("purpose", relay), relayCaption(kPurposeHeading, relay),
                          ValueType::Text, relay_codes::PurposeText(block[relay])});
        fields.push_back({relayKey("state", relay), relayCaption(kStateHeading, relay),
                          ValueType::Text, relay_codes::StateText(block[relay])});
    }
    return fields;
}

std::optional<FieldError> encodeRelays(const Values& values, std::span<std::uint8_t> block) {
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

std::size_t coveredBytes(BlockKind kind) {
    switch (kind) {
    case BlockKind::Common:
        return 1;
    case BlockKind::Sensor:
        return channel_constants::kBlockSize;
    case BlockKind::Relays:
        return kRelayCount;
    case BlockKind::Table:
    case BlockKind::Extended:
    case BlockKind::Errors:
        return 0;
    }
    return 0;
}

} // namespace

std::vector<FieldValue> Decode(BlockKind kind, std::span<const std::uint8_t> block) {
    switch (kind) {
    case BlockKind::Common:
        return decodeCommon(block);
    case BlockKind::Sensor:
        return decodeSensor(block);
    case BlockKind::Relays:
        return decodeRelays(block);
    case BlockKind::Table:
    case BlockKind::Extended:
    case BlockKind::Errors:
        return {};
    }
    return {};
}

std::optional<FieldError> Encode(BlockKind kind, const std::vector<FieldValue>& values,
                                 std::span<std::uint8_t> block) {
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
    case BlockKind::Extended:
    case BlockKind::Errors:
        break;
    }
    if (error) {
        std::copy(before.begin(), before.end(), block.begin());
    }
    return error;
}

std::vector<bool> Covered(BlockKind kind) {
    std::vector<bool> covered(DescriptorOf(kind).size, false);
    std::fill_n(covered.begin(), coveredBytes(kind), true);
    return covered;
}

} // namespace tl7r::config_fields
