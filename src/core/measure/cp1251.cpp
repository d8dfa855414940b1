/*
 * Converts text between UTF-8 and a single-byte Cyrillic code page, with Unicode code points as
 * the middle step. Bytes below 0x80 are the same in both, 0xC0..0xFF follow from a fixed offset,
 * and 0x80..0xBF go through one table, indexed when decoding and searched by value when encoding.
 * Whatever has no counterpart turns into '?', so a round trip can lose characters.
 */
#include "core/measure/cp1251.h"

#include <array>
#include <cstdint>

namespace tl7r {
namespace {

// Code points of bytes 0x80..0xBF; 0 where the code page leaves a byte undefined.
constexpr std::array<char32_t, 64> kHighPart{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr char32_t kCyrillicCapitalA = 0x0410;
constexpr char32_t kCyrillicSmallYa = 0x044F;
// Bytes 0xC0..0xFF hold the 64 letters U+0410..U+044F in the same order, so an offset replaces a
// table: 0xC0 + (0x044F - 0x0410) = 0xFF.
constexpr unsigned char kCp1251CapitalA = 0xC0;

char toByte(char32_t code) {
    if (code < 0x80) {
        return static_cast<char>(code);
    }
    if (code >= kCyrillicCapitalA && code <= kCyrillicSmallYa) {
        return static_cast<char>(kCp1251CapitalA + (code - kCyrillicCapitalA));
    }
    // Code 0 was returned above as plain ASCII, so the table's 0 entry cannot match here.
    for (std::size_t i = 0; i < kHighPart.size(); ++i) {
        if (kHighPart[i] == code) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// Three bytes are enough, as the largest code in the table is 0x2122. U+0410 gives 0xD0 0x90:
// 0x410 >> 6 is 0x10, and the low six bits are 0x10 too.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

std::string Utf8ToCp1251(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        std::size_t extra = 0;
        char32_t code = lead;
        if (lead >= 0xF0) {
            extra = 3;
            code = lead & 0x07U;
        } else if (lead >= 0xE0) {
            extra = 2;
            code = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            extra = 1;
            code = lead & 0x1FU;
        } else if (lead >= 0x80) {
            // A stray continuation byte: not text we wrote.
            out.push_back('?');
            ++i;
            continue;
        }
        // i + extra is the index of the character's last byte. With 5 bytes, i = 4 and extra = 1,
        // index 5 is past the end and one '?' closes the text.
        if (extra > 0 && i + extra >= utf8.size()) {
            // Cut off in the middle of a character.
            out.push_back('?');
            break;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            code = (code << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3FU);
        }
        out.push_back(toByte(code));
        i += extra + 1;
    }
    return out;
}

std::string Cp1251ToUtf8(const std::string& cp1251) {
    std::string out;
    // Two bytes a character is an estimate; U+20AC, for one, takes three, and the string then
    // grows by itself.
    out.reserve(cp1251.size() * 2);
    for (const char c : cp1251) {
        // char may be signed, and then bytes from 0x80 up would compare as negative numbers.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else if (byte >= kCp1251CapitalA) {
            appendUtf8(out, kCyrillicCapitalA + (byte - kCp1251CapitalA));
        } else {
            const char32_t code = kHighPart[byte - 0x80U];
            appendUtf8(out, code == 0 ? U'?' : code);
        }
    }
    return out;
}

} // namespace tl7r
