/*
 * Translates a relay's code byte to and from the texts of the dialog. The index in the purpose
 * list links the two: makePurposes, PurposeCode and PurposeText all rely on the same order, so a
 * change to one must be made in the others. PurposeText and StateText split a byte into two cells,
 * and Code joins them again without loss. Region lays the finished bytes out as the block.
 */
#include "core/blocks/relay_codes.h"

#include <algorithm>
#include <charconv>

namespace tl7r::relay_codes {
namespace {

constexpr std::uint8_t kPurposeBits = 0x7F;
// Kinds 1..3 watch one channel each: emergency maximum, maximum, minimum.
constexpr unsigned kChannelKinds = 3;
constexpr std::array<const char*, kChannelKinds> kChannelStates{"Авар. максимум", "Максимум",
                                                                "Минимум"};
// Kinds 4..7 watch every channel.
constexpr std::array<const char*, 4> kAnyChannel{
    "Минимум по любому каналу", "Максимум по любому каналу",
    "Минимум по любому каналу (длительность срабатывания 5сек)",
    "Максимум по любому каналу (длительность срабатывания 5сек)"};
constexpr std::size_t kFirstAnyChannel = 1 + kChannelKinds * kChannelCount; // 25
constexpr const char* kHexPrefix = "0x";

unsigned kindOf(std::uint8_t code) {
    return (code >> 4) & 7U;
}

// Two digits after the prefix, four characters in all, which is the length Code looks for when it
// reads the text back.
std::string hexText(std::uint8_t purpose) {
    static const char* digits = "0123456789ABCDEF";
    return std::string(kHexPrefix) + digits[purpose >> 4] + digits[purpose & 0x0F];
}

std::array<std::string, kPurposeCount> makePurposes() {
    std::array<std::string, kPurposeCount> purposes;
    purposes[0] = kUnused;
    std::size_t at = 1;
    // Channel outside, kind inside: entry 3 * (channel − 1) + kind. Entries 1..3 belong to channel
    // 1, entries 22..24 to channel 8.
    for (unsigned channel = 1; channel <= kChannelCount; ++channel) {
        for (const char* state : kChannelStates) {
            purposes[at++] = "Канал " + std::to_string(channel) + " \"" + state + "\"";
        }
    }
    for (const char* text : kAnyChannel) {
        purposes[at++] = text;
    }
    return purposes;
}

} // namespace

const std::array<std::string, kPurposeCount>& Purposes() {
    // Built once, at the first call; the reference stays valid for later callers.
    static const std::array<std::string, kPurposeCount> purposes = makePurposes();
    return purposes;
}

std::uint8_t PurposeCode(std::size_t index) {
    // An index past the list counts as unused, like entry 0.
    if (index == 0 || index >= kPurposeCount) {
        return 0x00;
    }
    if (index >= kFirstAnyChannel) {
        // Entries 25..28 give 0x40, 0x50, 0x60 and 0x70, with the channel nibble left at 0.
        return static_cast<std::uint8_t>((index - kFirstAnyChannel + 4) << 4);
    }
    // The inverse of the list's order: entry 8 gives channel 7 / 3 + 1 = 3 and kind 7 % 3 + 1 = 2,
    // so 0x23.
    const std::size_t channel = (index - 1) / kChannelKinds + 1;
    const std::size_t kind = (index - 1) % kChannelKinds + 1;
    return static_cast<std::uint8_t>(kind << 4 | channel);
}

// Only a code that its entry gives back bit for bit is shown as that entry; any other (a
// channel nibble on a kind that watches every channel, 0x47, or on "Не используется.", 0x05)
// is shown as its value, so that writing the dialog back unchanged sends what the unit holds
// and the signature keeps matching.
std::string PurposeText(std::uint8_t code) {
    const auto purpose = static_cast<std::uint8_t>(code & kPurposeBits);
    const unsigned kind = kindOf(code);
    const unsigned channel = code & 0x0FU;
    // Stays 0 when no entry fits. 0x19 has kind 1 but channel 9, so entry 0 gives 0x00, which
    // differs, and "0x19" is shown. 0xA3 loses its state bit, becomes 0x23 and finds entry 8.
    std::size_t entry = 0;
    if (kind > kChannelKinds) {
        entry = kFirstAnyChannel + kind - 4;
    } else if (kind > 0 && channel >= 1 && channel <= kChannelCount) {
        entry = kChannelKinds * (channel - 1) + kind;
    }
    if (PurposeCode(entry) != purpose) {
        return hexText(purpose);
    }
    return Purposes()[entry];
}

std::string StateText(std::uint8_t code) {
    return (code & kActiveHigh) != 0 ? kHigh : kLow;
}

std::uint8_t Code(const std::string& purpose, const std::string& state) {
    std::uint8_t code = 0x00;
    const auto& purposes = Purposes();
    // The text must match an entry exactly; the hexadecimal form is tried only after that.
    const auto found = std::find(purposes.begin(), purposes.end(), purpose);
    if (found != purposes.end()) {
        code = PurposeCode(static_cast<std::size_t>(found - purposes.begin()));
    } else if (purpose.size() == 4 && purpose.starts_with(kHexPrefix)) {
        unsigned value = 0;
        const char* first = purpose.data() + 2;
        const auto [end, error] =
            std::from_chars(first, purpose.data() + purpose.size(), value, 16);
        // Both characters must be hexadecimal digits; "0x4G" stops early and leaves the code 0.
        if (error == std::errc{} && end == purpose.data() + purpose.size()) {
            // The mask keeps bit 7 out of the purpose, so the state cell alone decides it.
            code = static_cast<std::uint8_t>(value & kPurposeBits);
        }
    }
    // Any other state text, an empty one included, means the low level.
    if (state == kHigh) {
        code = static_cast<std::uint8_t>(code | kActiveHigh);
    }
    return code;
}

std::vector<std::uint8_t> Region(std::span<const std::uint8_t> codes) {
    std::vector<std::uint8_t> region(128, 0xFF);
    // Codes beyond the relay count are ignored, and with fewer the remaining places keep 0xFF.
    std::copy_n(codes.begin(), std::min(codes.size(), kRelayCount), region.begin());
    return region;
}

} // namespace tl7r::relay_codes
