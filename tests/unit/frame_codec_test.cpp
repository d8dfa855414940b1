/*
 * Checks the text framing used on the link: EncodeFrame writes bytes as a colon, two hex digits
 * each and CR LF, DecodeFrame turns such text back into bytes inside the same buffer, and CalcLrc
 * gives the byte that closes the sum. Tables of fixed frames cover the usual cases, and separate
 * tests cover the length limit and text without an end.
 */
#include "core/link/frame_codec.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tl7r {
namespace {

using test::bytesFromHex;

struct EncodeRow {
    const char* bytes;
    const char* text;
};

TEST(FrameEncoding, WritesUpperCaseHexBetweenColonAndCrLf) {
    // The bytes ABCDEF add up to 0x267, not to a multiple of 256, and still encode: EncodeFrame
    // formats what it is given and neither adds nor checks an LRC.
    const EncodeRow rows[] = {
        {"0132CD", ":0132CD\r\n"}, {"013300CC", ":013300CC\r\n"}, {"0133FFCD", ":0133FFCD\r\n"},
        {"00FF01", ":00FF01\r\n"}, // sums to a multiple of 256: LRC 0x00
        {"ABCDEF", ":ABCDEF\r\n"},
    };
    for (const auto& row : rows) {
        const auto bytes = bytesFromHex(row.bytes);
        std::array<char, 604> text{};
        const std::size_t length =
            EncodeFrame(bytes.data(), bytes.size(), text.data(), text.size());
        EXPECT_EQ(std::string(text.data(), length), row.text) << row.bytes;
    }
}

TEST(FrameEncoding, LengthIsTwicePlusThreeAndOverflowWritesNothing) {
    std::array<std::uint8_t, 133> slot{};
    std::array<char, 604> text{};
    EXPECT_EQ(EncodeFrame(slot.data(), 132, text.data(), text.size()), 267u);
    EXPECT_EQ(EncodeFrame(slot.data(), 133, text.data(), text.size()), 269u);
    // 133 bytes need 2 * 133 + 3 = 269 characters, so room for 268 is one short and the length
    // returned is 0.
    EXPECT_EQ(EncodeFrame(slot.data(), 133, text.data(), 268), 0u);
}

TEST(FrameEncoding, LrcMakesTheFrameSumToZero) {
    const auto bytes = bytesFromHex("0133FF");
    // 01 + 33 + FF is 0x133; its low byte 0x33 needs 0xCD to reach 0x100.
    EXPECT_EQ(CalcLrc(bytes.data(), bytes.size()), 0xCD);
    const auto zero = bytesFromHex("00FF01");
    EXPECT_EQ(CalcLrc(zero.data(), 2), 0x01);
}

struct DecodeRow {
    std::string text;
    DecodeResult result;
    const char* bytes; // expected decoded bytes when not malformed
};

TEST(FrameDecoding, DecodesInPlaceAndChecksTheSum) {
    // In the lower-case row the final "cd" comes out as 0xED, that is 0xCD with 0x20 set; "ff"
    // stays 0xFF because that bit is already there. The sum is then 0x220, hence BadLrc.
    const DecodeRow rows[] = {
        {":0133FFCD\r\n", DecodeResult::Ok, "0133FFCD"},
        {":0148B7\r\n", DecodeResult::Ok, "0148B7"},
        {":0133FFCE\r\n", DecodeResult::BadLrc, "0133FFCE"},
        // A lower-case low digit decodes wrongly; a lower-case high digit does not.
        {":0133ffcd\r\n", DecodeResult::BadLrc, "0133FFED"},
        {":a05F01\r\n", DecodeResult::Ok, "A05F01"},
        {":\r\n", DecodeResult::Malformed, ""},
        {":013\r\n", DecodeResult::Malformed, ""},
        {":0\r\n", DecodeResult::Malformed, ""},
    };
    for (const auto& row : rows) {
        std::array<std::uint8_t, 64> buffer{};
        std::memcpy(buffer.data(), row.text.data(), row.text.size());
        int length = -1;
        EXPECT_EQ(DecodeFrame(buffer.data(), row.text.size(), length), row.result) << row.text;
        // A malformed frame promises neither bytes nor a length, whereas BadLrc must still deliver
        // both.
        if (row.result == DecodeResult::Malformed) {
            continue;
        }
        const auto expected = bytesFromHex(row.bytes);
        ASSERT_EQ(length, static_cast<int>(expected.size())) << row.text;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << row.text;
        // CR LF has to follow the decoded bytes directly: for ":0148B7\r\n" it moves from indexes
        // 7 and 8 to 3 and 4.
        EXPECT_EQ(buffer[expected.size()], 0x0D);
        EXPECT_EQ(buffer[expected.size() + 1], 0x0A);
    }
}

TEST(FrameDecoding, NeverReadsPastTheGivenText) {
    // No CR LF inside the given length: the decoder must give up at the end, whatever follows.
    const std::string text = ":0132CD";
    std::array<std::uint8_t, 16> buffer{};
    buffer.fill('0');
    std::memcpy(buffer.data(), text.data(), text.size());
    // The end mark sits just past the seven characters given. As 01 + 32 + CD is 0x100, a decoder
    // that looked further would answer Ok.
    buffer[7] = '\r';
    buffer[8] = '\n';
    int length = 0;
    EXPECT_EQ(DecodeFrame(buffer.data(), text.size(), length), DecodeResult::Malformed);
}

} // namespace
} // namespace tl7r
