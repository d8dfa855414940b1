#include "core/shell/unit_identity.h"

#include "core/measure/cp1251.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tl7r {
namespace {

constexpr std::size_t kDateBytes = 3;
constexpr std::size_t kVersionByte = 3;
constexpr std::size_t kIdFirst = 4;
constexpr std::size_t kIdLength = 19;
// The identifier without the characters that separate its groups of three.
constexpr std::array<std::size_t, 15> kFileNameBytes{4,  5,  6,  8,  9,  10, 12, 13,
                                                     14, 16, 17, 18, 20, 21, 22};

std::string twoDigits(std::uint8_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// A short answer does not reach every field; the characters up to the first 0
// byte are known only when that 0 byte or the whole field arrived.
template <typename Indexes>
std::optional<std::string> zeroEndedText(std::span<const std::uint8_t> data,
                                         const Indexes& indexes) {
    std::string text;
    for (const std::size_t index : indexes) {
        if (index >= data.size()) {
            return std::nullopt;
        }
        const std::uint8_t byte = data[index];
        if (byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

} // namespace

UnitIdentity DecodeUnitIdentity(const Answer& answer) {
    const auto data = answer.data;
    UnitIdentity identity;
    identity.address = std::to_string(answer.address);
    if (data.size() >= kDateBytes) {
        identity.firmwareDate =
            twoDigits(data[0]) + "." + twoDigits(data[1]) + "." + twoDigits(data[2]);
    }
    if (data.size() > kVersionByte) {
        identity.version = std::to_string(data[kVersionByte]);
    }
    std::array<std::size_t, kIdLength> idBytes{};
    for (std::size_t k = 0; k < kIdLength; ++k) {
        idBytes[k] = kIdFirst + k;
    }
    // The unit's texts are single-byte Windows-1251, not UTF-8.
    if (const auto text = zeroEndedText(data, idBytes)) {
        identity.identifier = Cp1251ToUtf8(*text);
    }
    if (const auto name = zeroEndedText(data, kFileNameBytes)) {
        identity.fileName = Cp1251ToUtf8(*name) + ".a90";
    }
    return identity;
}

} // namespace tl7r
