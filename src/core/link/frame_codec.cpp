/*
 * Converts frames between bytes and their hex text and computes the check byte that closes them. A
 * sender puts the CalcLrc result behind its bytes before EncodeFrame, which adds no check itself.
 * DecodeFrame works in the caller's buffer and sums the bytes as it goes, so the check is known
 * when the text ends.
 */
#include "core/link/frame_codec.h"

namespace tl7r {
namespace {

char hexDigit(std::uint8_t nibble) {
    return static_cast<char>(nibble < 10 ? nibble + 0x30 : nibble + 0x37);
}

// Same arithmetic as the unit's firmware: no range check on the character.
std::uint8_t digitValue(std::uint8_t c) {
    return static_cast<std::uint8_t>(c < 0x3A ? c - 0x30 : c - 0x37);
}

bool endsFrameAt(const std::uint8_t* buffer, std::size_t textLength, std::size_t pos) {
    return pos + 1 < textLength && buffer[pos] == kCR && buffer[pos + 1] == kLF;
}

} // namespace

// Lower-case digits are not folded: '1','A' gives 0x1A, but '1','a' gives 0x10 | 0x2A = 0x3A.
std::uint8_t HexPairValue(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(digitValue(high) * 16) |
                                     digitValue(low));
}

std::uint8_t CalcLrc(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    // For 01 03 the sum is 04 and the result FC; 04 + FC wraps to 0 in eight bits.
    return static_cast<std::uint8_t>(~sum + 1);
}

std::size_t EncodeFrame(const std::uint8_t* bytes, std::size_t count, char* text,
                        std::size_t textCapacity) {
    const std::size_t length = 2 * count + 3;
    if (length > textCapacity) {
        return 0;
    }
    std::size_t pos = 0;
    text[pos++] = static_cast<char>(kFrameStart);
    for (std::size_t i = 0; i < count; ++i) {
        text[pos++] = hexDigit(static_cast<std::uint8_t>(bytes[i] >> 4));
        text[pos++] = hexDigit(static_cast<std::uint8_t>(bytes[i] & 0x0F));
    }
    text[pos++] = static_cast<char>(kCR);
    text[pos++] = static_cast<char>(kLF);
    return length;
}

DecodeResult DecodeFrame(std::uint8_t* buffer, std::size_t textLength, int& decodedLength) {
    // Decoding starts behind the first character, which is taken to be ':' without a look.
    std::size_t read = 1;
    std::size_t write = 0;
    std::uint8_t sum = 0;
    while (!endsFrameAt(buffer, textLength, read)) {
        // With three digits the last one pairs with CR, read lands on LF and the frame ends here,
        // its buffer already partly overwritten.
        if (read + 1 >= textLength) {
            decodedLength = 0;
            return DecodeResult::Malformed; // odd digit count or no CR LF at all
        }
        const std::uint8_t byte = HexPairValue(buffer[read], buffer[read + 1]);
        buffer[write++] = byte; // write < read, so the text ahead is still intact
        sum = static_cast<std::uint8_t>(sum + byte);
        read += 2;
    }
    decodedLength = static_cast<int>(write);
    if (write == 0) {
        return DecodeResult::Malformed;
    }
    buffer[write] = kCR;
    buffer[write + 1] = kLF;
    return sum == 0 ? DecodeResult::Ok : DecodeResult::BadLrc;
}

} // namespace tl7r
