/*
 * Imitates two kinds of damaged reception on plain byte strings. collide overlays several texts
 * into the one the PC hears, and atWrongSpeed turns each byte into one that reads as a framing
 * error. Neither keeps state.
 */
#include "bus_line.h"

#include <algorithm>
#include <cstdint>

namespace tl7r::sim {

namespace {

constexpr unsigned char idleLine = 0xFF;
constexpr unsigned char framingError = 0x80;

} // namespace

std::string collide(const std::vector<std::string>& texts) {
    if (texts.size() <= 1) {
        return texts.empty() ? std::string{} : texts.front();
    }
    std::size_t length = texts.front().size();
    for (std::size_t unit = 1; unit < texts.size(); ++unit) {
        length = std::max(length, texts[unit].size() + collisionLagChars);
    }
    std::string line(length, static_cast<char>(idleLine));
    for (std::size_t unit = 0; unit < texts.size(); ++unit) {
        const std::size_t start = unit == 0 ? 0 : collisionLagChars;
        const std::string& text = texts[unit];
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Idle 0xFF leaves a lone character as it is, while overlapping ones lose bits: '1'
            // (0x31) from the first unit under a later unit's ':' (0x3A) becomes '0' (0x30).
            line[start + i] = static_cast<char>(static_cast<unsigned char>(line[start + i]) &
                                                static_cast<unsigned char>(text[i]));
        }
    }
    return line;
}

std::string atWrongSpeed(std::string_view bytes) {
    std::string received(bytes);
    for (char& c : received) {
        c = static_cast<char>(static_cast<unsigned char>(c) | framingError);
    }
    return received;
}

} // namespace tl7r::sim
