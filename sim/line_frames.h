// Link frame text as the unit sees it on the line: ':' + upper-case hex of
// address, command, data and LRC, closed by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl7r::sim {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    Bytes data;

    bool operator==(const Frame&) const = default;
};

// Two's complement of the 8-bit sum, so that all bytes including the LRC sum to 0.
std::uint8_t lrcOf(const Bytes& bytes);

// Address, command, data and the LRC that closes them.
Bytes frameBytes(const Frame& frame);

// ':' + hex digits + CR LF for bytes that already carry their LRC (or a deliberately wrong one).
std::string lineText(const Bytes& bytes);

std::string encodeFrame(const Frame& frame);

// Bytes of a ':' ... CR LF text, LRC included, or nothing when the text is not well formed.
// Only upper-case digits are accepted: the configurator must never send anything else.
std::optional<Bytes> decodeLineText(std::string_view text);

// The frame carried by the text, or nothing when the text is malformed or its LRC fails.
std::optional<Frame> parseFrame(std::string_view text);

// Collects characters from the line into frame texts the way a receiver on the bus does:
// ':' starts (or restarts) a frame, CR LF ends it, anything outside a frame is dropped.
class FrameAssembler {
public:
    // Longer than any frame of the protocol; a runaway text is abandoned rather than kept.
    static constexpr std::size_t maxFrameChars = 1024;

    std::optional<std::string> push(char c);
    void reset();

private:
    std::string pending_;
    bool inFrame_ = false;
};

} // namespace tl7r::sim
