/*
 * Converts between frames and their hex text, and cuts a character stream into such texts.
 * Encoding runs frameBytes, then lineText; called apart, they let a caller alter the bytes in
 * between. FrameAssembler judges only where a text starts and ends, while parseFrame checks its
 * digits and LRC.
 */
#include "line_frames.h"

namespace tl7r::sim {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr std::string_view lineEnd = "\r\n";

std::optional<std::uint8_t> digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> pairValue(char high, char low) {
    const auto h = digitValue(high);
    const auto l = digitValue(low);
    if (!h || !l) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>((*h << 4) | *l);
}

std::uint8_t sumOf(const Bytes& bytes) {
    unsigned sum = 0;
    for (const auto b : bytes) {
        sum += b;
    }
    return static_cast<std::uint8_t>(sum & 0xFFU);
}

} // namespace

std::uint8_t lrcOf(const Bytes& bytes) {
    // For address 0x01 and command 0x57 the sum is 0x58 and the LRC 0xA8, giving :0157A8 on the
    // line. The final mask turns 0x100, from a sum of 0, into 0.
    return static_cast<std::uint8_t>((0x100U - sumOf(bytes)) & 0xFFU);
}

Bytes frameBytes(const Frame& frame) {
    Bytes bytes;
    bytes.reserve(frame.data.size() + 3);
    bytes.push_back(frame.address);
    bytes.push_back(frame.command);
    for (const auto b : frame.data) {
        bytes.push_back(b);
    }
    bytes.push_back(lrcOf(bytes));
    return bytes;
}

std::string lineText(const Bytes& bytes) {
    std::string text = ":";
    text.reserve(2 * bytes.size() + 3);
    for (const auto b : bytes) {
        text += hexDigits[b >> 4];
        text += hexDigits[b & 0x0F];
    }
    text += lineEnd;
    return text;
}

std::string encodeFrame(const Frame& frame) {
    return lineText(frameBytes(frame));
}

std::optional<Bytes> decodeLineText(std::string_view text) {
    if (text.size() < 3 || text.front() != ':' || !text.ends_with(lineEnd)) {
        return std::nullopt;
    }
    // The size check above keeps this subtraction from wrapping: the shortest text let through, a
    // colon and CR LF, gives an empty body.
    const auto body = text.substr(1, text.size() - 1 - lineEnd.size());
    if (body.empty() || body.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const auto value = pairValue(body[i], body[i + 1]);
        if (!value) {
            return std::nullopt;
        }
        bytes.push_back(*value);
    }
    return bytes;
}

std::optional<Frame> parseFrame(std::string_view text) {
    const auto bytes = decodeLineText(text);
    // Address, command and LRC are the least a frame can carry.
    if (!bytes || bytes->size() < 3 || sumOf(*bytes) != 0) {
        return std::nullopt;
    }
    // The LRC is left out of data; the check for three bytes keeps this range from running
    // backwards.
    return Frame{(*bytes)[0], (*bytes)[1], Bytes(bytes->begin() + 2, bytes->end() - 1)};
}

std::optional<std::string> FrameAssembler::push(char c) {
    // A colon inside a frame drops what was collected, so a frame cut short does not spoil the one
    // that follows.
    if (c == ':') {
        pending_.clear();
        inFrame_ = true;
    }
    if (!inFrame_) {
        return std::nullopt;
    }
    pending_ += c;
    if (pending_.ends_with(lineEnd)) {
        std::string complete = std::move(pending_);
        reset();
        return complete;
    }
    if (pending_.size() > maxFrameChars) {
        // After this the rest of the runaway text is ignored until the next colon.
        reset();
    }
    return std::nullopt;
}

void FrameAssembler::reset() {
    pending_.clear();
    inFrame_ = false;
}

} // namespace tl7r::sim
