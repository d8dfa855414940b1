/*
 * Checks the settings blocks of the unit byte by byte, in the three forms they take: texts in a
 * dialog or grid, bytes on the line, and a region of the 28160-byte settings file. Typed texts are
 * encoded into a block, the block is laid out as a region, and from the region come the write
 * request, the signature and the bytes saved to disk; answers, grid texts and file reads are
 * checked on the way back. The default texts and the default block below are two views of the same
 * constants and must change together. The file tests at the end work in a folder of their own,
 * removed after the test.
 */
#include "core/blocks/block_catalogue.h"
#include "core/blocks/block_store.h"
#include "core/blocks/channel_constants.h"
#include "core/blocks/clock_record.h"
#include "core/blocks/common_block.h"
#include "core/blocks/minimum_auto_set_form.h"
#include "core/blocks/number_text.h"
#include "core/foundation/handler_error.h"
#include "core/link/frame_codec.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tl7r {
namespace {

namespace fs = std::filesystem;
namespace cc = channel_constants;
using Bytes = std::vector<std::uint8_t>;
using test::hexOf;

// The position is the field number used throughout these tests: 0 is the one-byte network address,
// 6 is K, 7 the density and 8 the Kd that belongs to it. Inserting or moving a text shifts what
// the other tests check.
const cc::Texts kDefaultTexts{"0",     "7000",  "3500", "215,5", "160", "70", "0,1",
                              "949,9", "0,581", "0,05", "0,06",  "5",   "20", "30"};

// One byte for field 0, then thirteen two-byte values with the high byte first, 27 bytes in all.
// Bytes 5 and 6 are 08 6B, which is 2155 and is shown as 215,5 because field 3 counts tenths.
Bytes defaultChannelBlock() {
    return test::bytesFromHex("001B580DAC086B064002BC0064251B0245003200"
                              "3C00050014001E");
}

// The region is what the file keeps and the request is what the line carries: only the first 20 of
// the 128 bytes are sent. The last case shows that 0x0000 is a valid signature, so zero cannot
// stand for a signature not yet known.
TEST(CommonBlock, FlagsEncodeToTheirPayloadAndSignature) {
    struct Case {
        std::uint8_t flags;
        const char* payload;
        std::uint16_t signature;
    };
    const Case cases[] = {
        {0x1F, "1F00000000000000000000000000000000000000", 0x6D96},
        {0x01, "0100000000000000000000000000000000000000", 0xD13D},
        {0x00, "0000000000000000000000000000000000000000", 0x0000},
    };
    for (const Case& c : cases) {
        const Bytes region = common_block::Region(c.flags);
        EXPECT_EQ(hexOf(WriteRequestData(BlockId::Common(), region)), c.payload);
        EXPECT_EQ(SignatureOf(BlockId::Common(), region), c.signature) << int{c.flags};
        EXPECT_EQ(region.size(), 128u);
        // The bytes after the 20 that are sent must be 0xFF. Zeros there would leave the request
        // the same and still change the settings file.
        EXPECT_TRUE(std::all_of(region.begin() + 20, region.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }
}

// The frame is address, command, 20 data bytes and the LRC, 23 bytes in all. As text that is a
// colon, 46 hex digits and the line end, 49 characters, well within the buffer.
TEST(CommonBlock, TheWriteFrameForAddressOneWithEveryOptionOn) {
    const Bytes data = WriteRequestData(BlockId::Common(), common_block::Region(0x1F));
    Bytes frame{0x01, EntryOf(BlockKind::Common).writeCommand};
    frame.insert(frame.end(), data.begin(), data.end());
    // The LRC covers the bytes before it, so it is computed before it is appended. Here 01 + 41 +
    // 1F = 61 in hex, and its two's complement is 9F, the last pair of the expected text.
    frame.push_back(CalcLrc(frame.data(), frame.size()));
    ASSERT_EQ(frame.size(), 23u);
    std::array<char, 128> text{};
    const std::size_t length = EncodeFrame(frame.data(), frame.size(), text.data(), text.size());
    EXPECT_EQ(std::string(text.data(), length),
              ":01411F000000000000000000000000000000000000009F\r\n");
}

// The options are the low five bits. 0xE5 is 1110 0101, and its low five bits give 0x05; the 0x42
// in the next byte must not matter either.
TEST(CommonBlock, OnlyTheFiveKnownBitsOfByteZeroCount) {
    Bytes stored(128, 0xFF);
    stored[0] = 0xE5;
    stored[1] = 0x42;
    EXPECT_EQ(common_block::Flags(stored), 0x05);
    // Read from the unit, the unknown bits do not reach the file.
    const std::uint8_t answer[] = {0xFF, 0x01};
    // Two bytes are enough of an answer for this block, and the rest of the 20 is filled with
    // zeros. The 0xFF is cut to 0x1F, and the second byte, 0x01, is dropped as well.
    const auto region = RegionFromReadAnswer(BlockId::Common(), Answer{1, 66, answer});
    ASSERT_TRUE(region);
    EXPECT_EQ(hexOf(std::span(*region).first(20)), "1F00000000000000000000000000000000000000");
}

TEST(ChannelConstants, TheDefaultBlockDecodesToTheFactoryValuesAndEncodesBack) {
    const Bytes block = defaultChannelBlock();
    const SettingsImage image = DefaultSettingsImage();
    // 11520 is where channel 1's block starts in the image. This ties the hex text above to the
    // default image, so the two cannot drift apart unnoticed.
    ASSERT_TRUE(std::equal(block.begin(), block.end(), image.begin() + 11520));
    EXPECT_EQ(cc::Decode(block, ','), kDefaultTexts);
    const cc::Block encoded = cc::Encode(kDefaultTexts, ',');
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), block);
    EXPECT_EQ(CalcCrc16(encoded), 0xB520);
    // The CRC of the 27 encoded bytes alone equals the signature of the region made from them, so
    // whatever the region holds behind those bytes is not signed.
    EXPECT_EQ(SignatureOf(BlockId::Sensor(1), cc::Region(encoded)), 0xB520);
}

// A typed value is multiplied by the field's scale, rounded to 15 digits, truncated to a whole
// number and then cut to the width of the field. The order matters: truncating before the rounding
// would store 1,001 as 1000.
TEST(ChannelConstants, TypedValuesAreScaledRoundedTruncatedAndCutToTheirField) {
    struct Case {
        std::size_t field;
        const char* typed;
        std::uint16_t stored;
        bool beyond;
    };
    // The last column says only that the whole number did not fit. 300 in one byte leaves 300 -
    // 256 = 44, and -5 in two bytes leaves 65536 - 5 = 65531, both flagged; 6553,6 scales to 65536
    // and leaves 0. Lost decimals, as in 215,57 or 7000,9, are not flagged.
    const Case cases[] = {
        {6, "1,001", 1001, false},  // K: 1000.9999999999999 rounds to 1001 first
        {6, "1.001", 1001, false},  // the point is taken too
        {3, "215,57", 2155, false}, // CK1: truncated, not rounded
        {0, "300", 44, true},       // one byte
        {1, "-1", 65535, true},     {11, "-5", 65531, true},     {12, "65535", 65535, false},
        {12, "65536", 0, true},     {4, "6553,5", 65535, false}, {4, "6553,6", 0, true},
        {1, "7000,9", 7000, false}, // whole-number fields truncate the typed value
        {8, " 0,581 ", 581, false},
    };
    for (const Case& c : cases) {
        cc::Texts texts = kDefaultTexts;
        texts[c.field] = c.typed;
        const auto fields = cc::EncodeFields(texts, ',');
        EXPECT_EQ(fields[c.field].stored, c.stored) << c.typed;
        EXPECT_EQ(fields[c.field].beyond, c.beyond) << c.typed;
    }
}

// Encoding has two outcomes for bad input: a number too large is cut and stored, but a text that
// is no number throws. An exponent counts as no number, which is why the text functions must not
// produce one.
TEST(ChannelConstants, ATextThatIsNoNumberStopsTheEncoding) {
    for (const char* typed : {"", "-", ",", "1,2,3", "1e3", "12a", "--1"}) {
        cc::Texts texts = kDefaultTexts;
        texts[5] = typed;
        EXPECT_THROW(cc::Encode(texts, ','), ConversionError) << '"' << typed << '"';
    }
}

// The notes come in field order, 0, 3, 11, although the texts are set here in the opposite order.
// CK1 counts tenths, so -1 becomes -10, is stored as 65526 and is shown as 6552,6.
TEST(ChannelConstants, ValuesBeyondTheirFieldAreNamedWithWhatWillBeStored) {
    cc::Texts texts = kDefaultTexts;
    texts[11] = "-5";
    texts[3] = "-1";
    texts[0] = "300";
    const auto notes = cc::BeyondFieldNotes(texts, ',');
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "Сетевой адрес основного датчика: 300 будет записано как 44");
    EXPECT_EQ(notes[1], "CK1, параметр платы: -1 будет записано как 6552,6");
    EXPECT_EQ(notes[2], "Уставка минимум, %: -5 будет записано как 65531");
    EXPECT_TRUE(cc::BeyondFieldNotes(kDefaultTexts, ',').empty());
}

TEST(ChannelConstants, EveryStoredValueReadsBackToItself) {
    // What the dialog shows of a block must encode to the same bytes, or a read saved
    // through the dialog would change the unit's constants.
    for (const unsigned stored :
         {0U, 1U, 7U, 99U, 581U, 999U, 1001U, 2155U, 9999U, 32768U, 65534U, 65535U}) {
        // Starts at field 1 because field 0 holds one byte and could not return values such as
        // 581.
        for (std::size_t field = 1; field < cc::kFieldCount; ++field) {
            // The text is made with a point and parsed below with a comma as the user's separator,
            // so the round trip also depends on the parser taking both.
            const std::string text = cc::FieldText(field, static_cast<std::uint16_t>(stored), '.');
            cc::Texts texts = kDefaultTexts;
            texts[field] = text;
            EXPECT_EQ(cc::EncodeFields(texts, ',')[field].stored, stored)
                << "field " << field << " shown as " << text;
        }
    }
}

// The grids show every decimal a field keeps (K 0,100 beside Kd 0,581, never 0,1): what they
// show of any block encodes back to its bytes, and each field's texts have the same decimals.
TEST(ChannelConstants, TheGridsTextsKeepTheirDecimalsAndEncodeBackToTheBlock) {
    // A step of 13 keeps the run short, about 5000 values, and being odd it still brings the low
    // byte through all its 256 values.
    for (unsigned stored = 0; stored <= 0xFFFF; stored += 13) {
        cc::Block block{};
        // The one-byte field takes just the low eight bits of the value; the loop below fills the
        // others, field 1 in bytes 1 and 2, field 13 in bytes 25 and 26.
        block[0] = static_cast<std::uint8_t>(stored);
        for (std::size_t field = 1; field < cc::kFieldCount; ++field) {
            block[2 * field - 1] = static_cast<std::uint8_t>(stored >> 8);
            block[2 * field] = static_cast<std::uint8_t>(stored & 0xFF);
        }
        for (const char separator : {',', '.'}) {
            const cc::Texts texts = cc::GridTexts(block, separator);
            // An ASSERT, so that a broken conversion stops at its first value and does not report
            // thousands.
            ASSERT_EQ(cc::Encode(texts, separator), block) << stored << " " << separator;
            for (std::size_t field = 0; field < cc::kFieldCount; ++field) {
                const int decimals = cc::TypedRange(field).decimals;
                const auto at = texts[field].find(separator);
                // Counts the characters behind the separator: in "0,100" it stands at 1 and the
                // size is 5, which leaves 3. A whole-number field has no separator at all and must
                // come out as 0.
                EXPECT_EQ(at == std::string::npos ? 0 : texts[field].size() - at - 1,
                          static_cast<std::size_t>(decimals))
                    << texts[field];
            }
        }
    }
    // The same stored 100 that Decode gives as "0,1" for the dialog.
    EXPECT_EQ(cc::GridTexts(defaultChannelBlock(), ',')[6], "0,100");
    EXPECT_EQ(cc::KdGridText(0.66, ','), "0,660");
}

TEST(ChannelConstants, KdFollowsTheDensityTable) {
    struct Case {
        double density;
        const char* kd;
    };
    // The rows sit on both sides of the steps: 699.99 still gives the 0,91 of density 0, while 700
    // already belongs to the next step. From 1000 upwards the result is 0. The first row is the
    // default density with its default Kd.
    const Case cases[] = {
        {949.9, "0,581"}, {699.99, "0,91"}, {700, "0,897"}, {995, "0,515"},
        {1000, "0"},      {2500, "0"},      {885, "0,66"},  {0, "0,91"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cc::KdText(cc::KdByDensity(c.density), ','), c.kd) << c.density;
    }
}

TEST(NumberText, ShortestGeneralFormWithTheUsersSeparator) {
    EXPECT_EQ(FloatText(2155 * 0.1, ','), "215,5");
    EXPECT_EQ(FloatText(100 * 0.001, '.'), "0.1");
    EXPECT_EQ(FloatText(20, ','), "20");
    EXPECT_EQ(FloatText(-0.0, ','), "0");
    // The product falls just below 1001 in binary, and truncating it would store one unit less.
    // The rounding takes that error away first.
    EXPECT_EQ(RoundTo15Digits(1.001 * 1000), 1001.0);
    EXPECT_EQ(ParseReal("+2,5", ','), 2.5);
    EXPECT_EQ(ParseReal(".5", ','), 0.5);
    EXPECT_EQ(ParseReal("2,5", '.'), 2.5) << "a comma under an English locale";
    EXPECT_EQ(ParseReal("2.5", ','), 2.5);
    // Either separator is taken, but only one of them in a text: a comma and a point together are
    // refused, not read as a thousands mark.
    EXPECT_FALSE(ParseReal("2,5.1", '.'));
}

// Whatever goes into a cell must come back out of it: no exponent, which no field takes.
TEST(NumberText, NoExponentEverAndHundredthsExactly) {
    // The last argument limits the significant digits, not the decimals: 1234.5 at three digits is
    // 1230, written out with a zero and not as 1.23E3.
    EXPECT_EQ(FloatText(1234.5, ',', 3), "1230");
    EXPECT_EQ(FloatText(1e20, '.'), "100000000000000000000");
    EXPECT_EQ(FloatText(0.00001, ','), "0,00001");
    EXPECT_EQ(FloatText(-2.5e-7, '.', 2), "-0.00000025");
    struct Case {
        std::uint16_t hundredths;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0"}, Case{1, "0,01"}, Case{10, "0,1"}, Case{150, "1,5"}, Case{1234, "12,34"},
          Case{9999, "99,99"}, Case{10000, "100"}, Case{65535, "655,35"}}) {
        // Trailing zeros go, and the separator with them when nothing follows: 150 is "1,5" and
        // 10000 is "100".
        EXPECT_EQ(HundredthsText(c.hundredths, ','), c.text);
    }
}

// The strict counterpart of the channel constants' encoding: what does not fit exactly is refused,
// not rounded or cut. The bounds of a range are in the smallest unit, so 0 to 65535 with three
// decimals means 0 to 65,535, and "0,2" gives 200 units.
TEST(NumberText, TypedTextsAreTakenExactlyOrRefusedNamingFieldTextAndRange) {
    constexpr NumberRange kThousandths{0, 65535, 3};
    constexpr NumberRange kByte{0, 255, 0};
    constexpr NumberRange kSigned{-128, 127, 0};
    struct Case {
        const char* typed;
        NumberRange range;
        std::optional<long long> units;
    };
    // The count of typed decimals matters, not their value: "5,0" is refused where no decimals are
    // allowed, although it equals 5, while "0,200" passes with three. The twenty nines do not fit
    // a long long and must be refused without overflowing.
    const Case cases[] = {
        {"0,2", kThousandths, 200},
        {"0.2", kThousandths, 200},
        {" 1,001 ", kThousandths, 1001},
        {"65,535", kThousandths, 65535},
        {"0,200", kThousandths, 200},
        {".5", kThousandths, 500},
        {"255", kByte, 255},
        {"-128", kSigned, -128},
        {"+7", kByte, 7},
        {"0,0005", kThousandths, std::nullopt},
        {"65,536", kThousandths, std::nullopt},
        {"-0,001", kThousandths, std::nullopt},
        {"0,2,1", kThousandths, std::nullopt},
        {"0.2,1", kThousandths, std::nullopt},
        {"0,2x", kThousandths, std::nullopt},
        {"1e3", kThousandths, std::nullopt},
        {"", kThousandths, std::nullopt},
        {",", kThousandths, std::nullopt},
        {"--1", kSigned, std::nullopt},
        {"1 2", kByte, std::nullopt},
        {"300", kByte, std::nullopt},
        {"5,5", kByte, std::nullopt},
        {"128", kSigned, std::nullopt},
        {"5,0", kByte, std::nullopt},
        {"5.", kByte, std::nullopt},
        {"99999999999999999999", kByte, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedUnits(c.typed, c.range), c.units) << '"' << c.typed << '"';
    }
    // The limit is shown in the field's own unit, 65535 thousandths as 65,535, with the user's
    // separator. The refused text is quoted as it was typed, so in the last message below a typed
    // comma stands beside a limit with a point.
    EXPECT_EQ(RefusalText("К, передаточный кэффициент, у.е.", "0,2x", kThousandths, ','),
              "Поле \"К, передаточный кэффициент, у.е.\": значение \"0,2x\" не принято. "
              "Допустимо число от 0 до 65,535, не более 3 знаков после запятой.");
    EXPECT_EQ(RefusalText("Температура, град. С", "300", kSigned, '.'),
              "Поле \"Температура, град. С\": значение \"300\" не принято. Допустимо целое "
              "число от -128 до 127.");
    EXPECT_EQ(RefusalText("Погрешность, пФ", "1,234", NumberRange{0, 65535, 2}, '.'),
              "Поле \"Погрешность, пФ\": значение \"1,234\" не принято. Допустимо число от "
              "0 до 655.35, не более 2 знаков после запятой.");
}

// The filter sees one key at a time, so it cannot keep out "--1" or "1,2,3"; the parsers still
// have to refuse those. Backspace must pass or the field could not be corrected. The plus is
// stopped here although ParseReal accepts it.
TEST(NumberText, KeyFilterLetsNumbersThrough) {
    for (const char key : {'0', '9', '-', '.', ',', '\b'}) {
        EXPECT_TRUE(NumberKeyAllowed(key, ',')) << key;
    }
    for (const char key : {'a', 'e', '+', ' ', ';'}) {
        EXPECT_FALSE(NumberKeyAllowed(key, ',')) << key;
    }
    EXPECT_TRUE(NumberKeyAllowed(',', '.')) << "the comma passes under an English locale";
    EXPECT_TRUE(NumberKeyAllowed('.', ','));
}

// The code counts hundredths of a percent, truncated: 12,5 gives 1250, which is 0x04E2, and 99,999
// gives 9999. Bad input ends in two ways a caller must tell apart: a number outside 0 to 100
// returns no code, a text that is no number throws.
TEST(MinimumHumidity, LaboratoryHumidityToItsCode) {
    struct Case {
        const char* typed;
        std::optional<std::uint16_t> code;
    };
    const Case cases[] = {
        {"12,5", 0x04E2}, {"100", 10000}, {"100,01", std::nullopt}, {"-1", std::nullopt},
        {"0,005", 0},     {"0", 0},       {"99,999", 9999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TfrmMinimunAutoSet::HumidityCode(c.typed, ','), c.code) << c.typed;
    }
    EXPECT_THROW(TfrmMinimunAutoSet::HumidityCode("abc", ','), ConversionError);
    EXPECT_EQ(TfrmMinimunAutoSet::Cd2Text(705, ','), "CD2=70,5");
    EXPECT_EQ(TfrmMinimunAutoSet::RefusalText(3), "");
}

TEST(ClockRecord, UnitAndPcTexts) {
    struct Case {
        Bytes record;
        const char* shown;
        const char* iso;
    };
    // The record runs second, minute, hour, day, month, year since 2000. Values out of range are
    // shown as they came, day 120 or minute 100, so a wrong clock in the unit stays visible. A
    // record shorter than six bytes is not shown in part but gives the placeholder.
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 0}, "01.01.2000  00:00:00", "2000-01-01 00:00:00"},
        {{5, 7, 14, 3, 3, 24}, "03.03.2024  14:07:05", "2024-03-03 14:07:05"},
        {{0, 100, 0, 120, 1, 24}, "120.01.2024  00:100:00", "2024-01-120 00:100:00"},
        {{5, 7, 14, 3, 3}, "________        __:__:__", ""},
        {{}, "________        __:__:__", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock_record::UnitText(c.record), c.shown);
        EXPECT_EQ(clock_record::IsoText(c.record), std::string(c.iso));
    }
    EXPECT_EQ(clock_record::PcText({2024, 3, 3, 14, 7, 5, 0}), "03.03.2024 14:07:05");
    // At exactly midnight the time is left out, so the text is shorter than at other hours.
    EXPECT_EQ(clock_record::PcText({2024, 3, 3, 0, 0, 0, 0}), "03.03.2024");
    const auto request = clock_record::SetRequest({2024, 3, 3, 0, 0, 0, 0});
    // The order is that of the unit's record, with the year 2024 as 24, hex 18, followed by two
    // zero bytes: eight bytes in all.
    EXPECT_EQ(hexOf(request), "0000000303180000");
}

TEST(BlockCatalogue, PlacesNumbersAndNames) {
    const auto blocks = SignedBlocks();
    // One common block, eight each of sensors, tables, extended and errors, and one for the
    // relays: 1 + 32 + 1. The indexes below are the first of each group, apart from sensor 3.
    ASSERT_EQ(blocks.size(), 34u);
    EXPECT_EQ(BlockName(blocks[0]), "common");
    EXPECT_EQ(BlockName(blocks[3]), "sensor 3");
    EXPECT_EQ(BlockName(blocks[9]), "table 1");
    EXPECT_EQ(BlockName(blocks[17]), "extended 1");
    EXPECT_EQ(BlockName(blocks[25]), "errors 1");
    EXPECT_EQ(BlockName(blocks[33]), "relays");
    EXPECT_EQ(PlaceOf(BlockId::Sensor(1)).offset, 11520u);
    // Channels are counted from 1 and their blocks lie 128 bytes apart: 11520 + 7 * 128 = 12416.
    EXPECT_EQ(PlaceOf(BlockId::Sensor(8)).offset, 12416u);
    EXPECT_EQ(PlaceOf({BlockKind::Errors, 8}).offset, 28032u);
    EXPECT_EQ(PlaceOf({BlockKind::Extended, 8}).offset + PlaceOf({BlockKind::Extended, 8}).size,
              27136u);
    // Zero is a real line number, so a block without one has to return no value, and callers must
    // not test the number itself for truth.
    EXPECT_EQ(LineNumberOf(BlockId::Sensor(1)), 0);
    EXPECT_EQ(LineNumberOf({BlockKind::Table, 1}), 1);
    EXPECT_EQ(LineNumberOf({BlockKind::Extended, 1}), 11);
    EXPECT_EQ(LineNumberOf(BlockId::Common()), std::nullopt);
    EXPECT_EQ(BlockByName("sensor", "8"), BlockId::Sensor(8));
    EXPECT_EQ(BlockByName("common", ""), BlockId::Common());
    // A channel must be 1 to 8 where the kind has channels and left out where it has none. The
    // clock is no block of the image, so its name is not found.
    for (const auto& [kind, channel] : std::vector<std::pair<std::string, std::string>>{
             {"sensor", "0"}, {"sensor", "9"}, {"sensor", ""}, {"common", "1"}, {"clock", ""}}) {
        EXPECT_FALSE(BlockByName(kind, channel)) << kind << ' ' << channel;
    }
}

TEST(BlockCatalogue, DefaultSignaturesOfTheWholeImage) {
    const SettingsImage image = DefaultSettingsImage();
    // Gives a view into the image above without copying, so the image has to outlive what it
    // returns.
    const auto regionOf = [&](BlockId id) {
        const BlockPlace place = PlaceOf(id);
        return std::span<const std::uint8_t>(image).subspan(place.offset, place.size);
    };
    EXPECT_EQ(SignatureOf(BlockId::Common(), regionOf(BlockId::Common())), 0x0000);
    // Channel 5 signs to the same value as channel 1 in the earlier test: the channel number is
    // not part of the signature.
    EXPECT_EQ(SignatureOf(BlockId::Sensor(5), regionOf(BlockId::Sensor(5))), 0xB520);
    EXPECT_EQ(SignatureOf({BlockKind::Errors, 2}, regionOf({BlockKind::Errors, 2})), 0xFC01);
    EXPECT_EQ(SignatureOf({BlockKind::Extended, 3}, regionOf({BlockKind::Extended, 3})), 0x30C3);
}

TEST(BlockCatalogue, ReadAnswersOfTheChannelBlockMustBeWhole) {
    // The answer is a leading byte, 2 for channel 3, and then the 27 bytes of the block; the
    // leading byte does not reach the region.
    Bytes data{2};
    const Bytes block = defaultChannelBlock();
    data.insert(data.end(), block.begin(), block.end());
    const auto region = RegionFromReadAnswer(BlockId::Sensor(3), Answer{1, 54, data});
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, cc::Region(block));
    data.pop_back();
    EXPECT_FALSE(RegionFromReadAnswer(BlockId::Sensor(3), Answer{1, 54, data}));
    // Two bytes are added because one would only restore the right length of 28. With 29 the
    // answer is too long and is refused like the short one.
    data.push_back(0);
    data.push_back(0);
    EXPECT_FALSE(RegionFromReadAnswer(BlockId::Sensor(3), Answer{1, 54, data}));
}

// A file that cannot be opened gives no bytes and no error, so a comparison with the expected
// content is what shows it is missing.
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only names a folder and does not create it: the first tests need it missing, the others create
// it themselves. The random number keeps test runs going on at the same time apart.
class BlockStoreTest : public ::testing::Test {
protected:
    BlockStoreTest()
        : root(fs::temp_directory_path() /
               ("tl7r_block_store_" + std::to_string(std::random_device{}()))) {}
    ~BlockStoreTest() override {
        std::error_code ignored;
        // The overload with an error code, because a folder that cannot be removed must not throw
        // out of a destructor.
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

TEST_F(BlockStoreTest, AWriteIntoAMissingFileStartsFromTheDefaultImage) {
    // Neither the folder nor the file exists, so the save has to create both.
    const fs::path file = root / "new folder" / "KRT1_SETTINGS.BIN";
    const Bytes region = common_block::Region(0x1F);
    const SettingsFileResult saved = SaveBlock(file, BlockId::Common(), region);
    EXPECT_TRUE(saved.ok());
    EXPECT_TRUE(saved.fileWasMissing);
    SettingsImage expected = DefaultSettingsImage();
    // 11392 is the place of the common block, the 128 bytes before channel 1. The whole file is
    // compared, so a write that strays outside its block is caught too.
    std::copy(region.begin(), region.end(), expected.begin() + 11392);
    EXPECT_EQ(fileBytes(file), Bytes(expected.begin(), expected.end()));

    // A second write changes its block only.
    const Bytes channel = cc::Region(cc::Encode(kDefaultTexts, ','));
    Bytes changed = channel;
    changed[0] = 7;
    const SettingsFileResult again = SaveBlock(file, BlockId::Sensor(8), changed);
    EXPECT_TRUE(again.ok());
    EXPECT_FALSE(again.fileWasMissing);
    // The expected image still carries the first write, so this comparison also proves that the
    // second save kept it.
    std::copy(changed.begin(), changed.end(), expected.begin() + 12416);
    EXPECT_EQ(fileBytes(file), Bytes(expected.begin(), expected.end()));
}

TEST_F(BlockStoreTest, AReadOfAMissingFileMakesTheDefaultAndAShortFileFails) {
    const fs::path file = root / "KRT9_SETTINGS.BIN";
    Bytes region;
    // Reading is not free of side effects here: it leaves a whole default image on disk, as the
    // size check at the end shows.
    const SettingsFileResult read = LoadBlock(file, BlockId::Sensor(2), region);
    EXPECT_TRUE(read.ok());
    EXPECT_TRUE(read.fileWasMissing);
    EXPECT_EQ(region, cc::Region(defaultChannelBlock()));
    EXPECT_EQ(fileBytes(file).size(), 28160u);
}

// Only one whole image is a settings file: a block read from a short one would be zeros, and
// a block written into it would make a file no whole-image command takes. Nothing is read
// from such a file, nothing written into it, and the message says why.
TEST_F(BlockStoreTest, AFileThatIsNotOneWholeImageIsRefusedUnchanged) {
    fs::create_directories(root);
    const auto sized = [&](const char* name, std::size_t size) {
        const fs::path file = root / name;
        std::ofstream(file, std::ios::binary) << std::string(size, '\x5A');
        return file;
    };
    fs::create_directory(root / "folder.bin");
#ifndef _WIN32
    // Opening a pipe for reading waits until someone writes to it. The kind of file therefore has
    // to be checked before it is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((root / "pipe.bin").c_str(), 0600), 0);
#endif
    struct Case {
        fs::path file;
        SettingsFileFailure failure;
        std::string message;
    };
    const auto sizeText = [](const fs::path& file, std::size_t size) {
        return "Файл с настройками " + file.string() + " имеет размер " + std::to_string(size) +
               " байт, а должен иметь 28160 байт. Файл не использован.";
    };
    // The sizes fall on both sides of 28160: 11600 ends inside channel 1's block, and 28163 is
    // just three bytes too long. A longer file is refused as well, not read up to the size of an
    // image.
    const std::vector<Case> cases = {
        {sized("short.bin", 1000), SettingsFileFailure::WrongSize,
         sizeText(root / "short.bin", 1000)},
        {sized("cut.bin", 11600), SettingsFileFailure::WrongSize,
         sizeText(root / "cut.bin", 11600)},
        {sized("long.bin", 28163), SettingsFileFailure::WrongSize,
         sizeText(root / "long.bin", 28163)},
        {root / "folder.bin", SettingsFileFailure::NotAFile,
         "Файл с настройками " + (root / "folder.bin").string() +
             " не является обычным файлом. Файл не использован."},
#ifndef _WIN32
        {root / "pipe.bin", SettingsFileFailure::NotAFile,
         "Файл с настройками " + (root / "pipe.bin").string() +
             " не является обычным файлом. Файл не использован."},
#endif
    };
    const LocalDateTime when{2026, 12, 15, 14, 19, 0, 0};
    const Bytes table(1408, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // The folder and the pipe have no bytes to compare, and reading the pipe here would block
        // the test itself.
        const bool regular = fs::is_regular_file(c.file);
        const Bytes before = regular ? fileBytes(c.file) : Bytes();
        Bytes region;
        const SettingsFileResult read = LoadBlock(c.file, BlockId{BlockKind::Table, 3}, region);
        EXPECT_EQ(read.failure, c.failure);
        EXPECT_EQ(SettingsFileMessage(read), c.message);
        EXPECT_TRUE(region.empty());
        // Both forms of the save are tried, without and with a time; neither may get as far as
        // writing the file or keeping a copy.
        for (const SettingsFileResult& saved :
             {SaveBlock(c.file, BlockId{BlockKind::Table, 3}, table),
              SaveBlock(c.file, BlockId{BlockKind::Table, 3}, table, when)}) {
            EXPECT_EQ(saved.failure, c.failure);
            EXPECT_EQ(SettingsFileMessage(saved), c.message);
        }
        if (regular) {
            EXPECT_EQ(fileBytes(c.file), before);
        }
    }
    EXPECT_FALSE(fs::exists(root / "backup")) << "no copy kept of a file not used";
}

// A block written through a link goes into the link's target, which is replaced whole.
TEST_F(BlockStoreTest, ABlockWrittenThroughALinkChangesItsTargetAndTheLinkStays) {
    fs::create_directories(root / "kept");
    // The folder is resolved first because the temporary path may itself run through a link; the
    // path that SaveBlock reports could not be compared with it otherwise. The file name is added
    // afterwards, as canonical needs a path that exists.
    const fs::path target = fs::canonical(root / "kept") / "unit.bin";
    const SettingsImage image = DefaultSettingsImage();
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    const fs::path link = root / "KRT1_SETTINGS.BIN";
    std::error_code linked;
    // Making a link can be forbidden, on Windows for example without the right to do so. The error
    // code lets the test skip in that case and not fail.
    fs::create_symlink(target, link, linked);
    if (linked) {
        GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    }

    const Bytes region = common_block::Region(0x1F);
    const SettingsFileResult saved = SaveBlock(link, BlockId::Common(), region);
    ASSERT_TRUE(saved.ok()) << SettingsFileMessage(saved);
    EXPECT_EQ(saved.written, target);
    // Replacing the file under the link's own name would put a plain file in the link's place and
    // leave the target with the old bytes; this check and the comparison of the target below catch
    // that.
    EXPECT_TRUE(fs::is_symlink(link));
    SettingsImage expected = image;
    std::copy(region.begin(), region.end(), expected.begin() + 11392);
    EXPECT_EQ(fileBytes(target), Bytes(expected.begin(), expected.end()));
    Bytes back;
    ASSERT_TRUE(LoadBlock(link, BlockId::Common(), back).ok());
    EXPECT_EQ(back, region);
}

} // namespace
} // namespace tl7r
