#pragma once

#include "core/link/frame_codec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl7r::test {

inline std::vector<std::uint8_t> bytesFromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Bytes as the line spells them: two upper-case hex digits each.
inline std::string hexOf(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline std::string byteHex(int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    return hexOf(std::span(&byte, 1));
}

// ':' + hex + CR LF exactly as given.
inline std::string frameText(const std::string& hexWithLrc) {
    return ":" + hexWithLrc + "\r\n";
}

// The frame for address, command and data given in hex, with its LRC appended.
inline std::string frameWithLrc(const std::string& hex) {
    const auto bytes = bytesFromHex(hex);
    const std::uint8_t lrc = CalcLrc(bytes.data(), bytes.size());
    static const char* digits = "0123456789ABCDEF";
    return frameText(hex + digits[lrc >> 4] + digits[lrc & 0x0F]);
}

} // namespace tl7r::test
