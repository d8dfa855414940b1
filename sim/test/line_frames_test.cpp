#include "line_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl7r::sim {
namespace {

struct EncodingCase {
    std::uint8_t address;
    std::uint8_t command;
    std::string data; // bytes as characters keep the table short
    std::string text;
};

// Texts worked out by hand, not by this codec, so a fault shared by encoder and decoder shows.
const std::vector<EncodingCase> encodingCases{
    {0x01, 0x32, "", ":0132CD\r\n"},       {0x01, 0x33, std::string(1, '\0'), ":013300CC\r\n"},
    {0x01, 0x33, "\xFF", ":0133FFCD\r\n"}, {0x01, 0x48, "", ":0148B7\r\n"},
    {0x80, 0x80, "", ":808000\r\n"}, // sum is a multiple of 256: LRC 00
    {0x11, 0x32, "\xFF", ":1132FFBE\r\n"},
};

TEST(FrameText, EncodesAndParsesKnownFrames) {
    for (const auto& c : encodingCases) {
        const Frame frame{c.address, c.command, Bytes(c.data.begin(), c.data.end())};
        EXPECT_EQ(encodeFrame(frame), c.text);
        const auto parsed = parseFrame(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, frame) << c.text;
    }
}

TEST(FrameText, RejectsMalformedOrFailingTexts) {
    const std::vector<std::string> rejected{
        ":0132CE\r\n",   // LRC off by one
        ":0133ffcd\r\n", // lower-case digits
        ":01G2CD\r\n",   // not a digit
        ":0132C\r\n",    // odd number of digits
        ":\r\n",         // nothing at all
        ":01FF\r\n",     // sums to 0 but has no command
        ":0132CD\n",     // LF without CR
        ":0132CD\r",     // CR without LF
        "0132CD\r\n",    // no start character
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(parseFrame(text).has_value()) << text;
    }
}

TEST(FrameText, DecodesLineTextEvenWhenLrcFails) {
    EXPECT_EQ(decodeLineText(":0132CE\r\n"), (Bytes{0x01, 0x32, 0xCE}));
}

std::vector<std::string> assemble(const std::string& stream) {
    FrameAssembler assembler;
    std::vector<std::string> frames;
    for (const char c : stream) {
        if (auto frame = assembler.push(c)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

TEST(FrameAssembler, FindsFramesTheWayTheLineCarriesThem) {
    struct Case {
        std::string stream;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases{
        {"noise\r\n:0132CD\r\nmore", {":0132CD\r\n"}},
        {":0132:0133FFCD\r\n", {":0133FFCD\r\n"}}, // ':' restarts the frame
        {":0132\rCD\r\n", {":0132\rCD\r\n"}},      // a lone CR does not end it
        {":0132\nCD\r\n", {":0132\nCD\r\n"}},      // nor does a lone LF
        {":0132CD\r\n:0148B7\r\n", {":0132CD\r\n", ":0148B7\r\n"}},
        {":" + std::string(FrameAssembler::maxFrameChars, '0') + "\r\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assemble(c.stream), c.frames) << c.stream.substr(0, 40);
    }
}

} // namespace
} // namespace tl7r::sim
