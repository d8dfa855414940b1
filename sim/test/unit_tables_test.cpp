/*
 * Exercises the simulated unit's calibration tables, error tables and relay codes, and the faults
 * that spoil table-page answers. The fixture sends an encoded request to a unit with the default
 * configuration, then compares the answer frame, the bytes that landed in the settings image and a
 * CRC worked out in the test. A refusal shows as the request's command with bit 0x80 added. The
 * last test uses no unit: it passes ready-made answers through a fault injector and compares the
 * resulting line text.
 */
#include "faults.h"
#include "unit_model.h"

#include "core/settings/crc16.h"
#include "core/settings/settings_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tl7r::sim {
namespace {

using namespace std::chrono_literals;

class UnitTablesTest : public ::testing::Test {
protected:
    // Sends one request to address 1 and returns the answer frame, or nullopt when the unit stays
    // silent. More than one transmission fails the test, and std::get throws if the answer is a
    // loader byte instead of a frame.
    std::optional<Frame> ask(std::uint8_t command, Bytes data) {
        const auto out = unit.receive(encodeFrame(Frame{1, command, std::move(data)}), 10ms);
        if (out.empty()) {
            return std::nullopt;
        }
        EXPECT_EQ(out.size(), 1u);
        return std::get<Frame>(out.front());
    }
    // The CRC travels high byte first, so 0x12AB becomes {0x12, 0xAB}.
    static Bytes signatureOf(const Bytes& block) {
        const std::uint16_t crc = CalcCrc16(block);
        return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
    }
    Bytes imageBytes(std::size_t offset, std::size_t size) const {
        const auto from = unit.image().begin() + static_cast<std::ptrdiff_t>(offset);
        return {from, from + static_cast<std::ptrdiff_t>(size)};
    }

    // Declared before the unit because members are initialised in declaration order and the unit's
    // constructor takes this source.
    MeasurementSource source{3};
    UnitModel unit{{}, source, [] { return DateTime{2024, 6, 30, 12, 0, 0}; }, 0ms};
};

// One 128-byte page counting up from the seed, wrapping past 255. Neighbouring bytes differ, so a
// shifted copy shows up in a comparison.
Bytes pageBytes(std::uint8_t seed) {
    Bytes page(128);
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<std::uint8_t>(seed + i);
    }
    return page;
}

TEST_F(UnitTablesTest, TablePagesLandInTheImageOfTheirTableAndSignTheWholeTable) {
    struct Case {
        std::uint8_t table;
        std::size_t offset;
    };
    // A table takes 11 pages of 128 bytes, 1408 in total. Table 3 therefore starts at 2816, after
    // two others, while table 11 opens a second area at 15872. Table 18 is the eighth there, at
    // 25728, and ends at 27136, where the error tables begin.
    for (const Case c : {Case{3, 2 * 1408}, Case{11, 15872}, Case{18, 15872 + 7 * 1408}}) {
        Bytes table;
        for (std::uint8_t page = 1; page <= 11; ++page) {
            Bytes request{c.table, page};
            // The seed depends on page and table, so swapped pages are noticed: table 3 starts
            // page 1 with 10 and page 2 with 17.
            const Bytes bytes = pageBytes(static_cast<std::uint8_t>(page * 7 + c.table));
            request.insert(request.end(), bytes.begin(), bytes.end());
            table.insert(table.end(), bytes.begin(), bytes.end());
            EXPECT_EQ(ask(command::writeTablePage, request),
                      (Frame{1, command::writeTablePage, {c.table, page}}));
        }
        EXPECT_EQ(imageBytes(c.offset, 1408), table) << int{c.table};
        const auto read = ask(command::readTablePage, {c.table, 11});
        ASSERT_TRUE(read);
        Bytes expected{c.table, 11};
        // Page 11 is the last one, hence the final 128 bytes of the table.
        expected.insert(expected.end(), table.end() - 128, table.end());
        EXPECT_EQ(read->data, expected);
        Bytes signature{c.table};
        const Bytes crc = signatureOf(table);
        signature.insert(signature.end(), crc.begin(), crc.end());
        EXPECT_EQ(ask(command::tableSignature, {c.table})->data, signature);
    }
    // Tables 9, 10 and 19, page 0 and 12, and a short page are refused.
    const std::uint8_t refusedPage = command::writeTablePage | 0x80;
    for (const Bytes& request :
         {Bytes{9, 1}, Bytes{10, 1}, Bytes{19, 1}, Bytes{1, 0}, Bytes{1, 12}}) {
        Bytes write = request;
        // Pads the request to table, page and 128 content bytes, so the length is right and the
        // refusal must come from the table or page number.
        write.resize(130);
        EXPECT_EQ(ask(command::writeTablePage, write)->command, refusedPage);
        EXPECT_EQ(ask(command::readTablePage, request)->command, command::readTablePage | 0x80);
    }
    // Table 1 and page 1 are valid numbers here, but 127 content bytes follow instead of 128.
    EXPECT_EQ(ask(command::writeTablePage, Bytes(129, 1))->command, refusedPage);
}

TEST_F(UnitTablesTest, ErrorTablesAreWrittenReadAndSignedByTheirCount) {
    // The first byte counts the rows and each row takes three bytes: 1 + 2 * 3 = 7.
    const Bytes table{0x02, 0xF6, 0x00, 0x96, 0x19, 0x00, 0x05};
    Bytes request{5};
    request.insert(request.end(), table.begin(), table.end());
    EXPECT_EQ(ask(command::writeErrorTable, request), (Frame{1, command::writeErrorTable, {5}}));
    Bytes block = table;
    // In the image the table fills a 128-byte block, with 0xFF after the last row.
    block.resize(128, 0xFF);
    EXPECT_EQ(imageBytes(27136 + 5 * 128, 128), block);
    Bytes read{5};
    read.insert(read.end(), table.begin(), table.end());
    EXPECT_EQ(ask(command::readErrorTable, {5})->data, read);
    Bytes signature{5};
    // The signature covers the seven bytes in use and leaves out the 0xFF padding.
    const Bytes crc = signatureOf(table);
    signature.insert(signature.end(), crc.begin(), crc.end());
    EXPECT_EQ(ask(command::errorTableSignature, {5})->data, signature);

    // Default one row; 43 rows or a count that does not match the bytes is refused (0xBE).
    EXPECT_EQ(ask(command::readErrorTable, {0})->data, (Bytes{0, 1, 0, 0, 0}));
    const std::uint8_t refused = command::writeErrorTable | 0x80;
    // 43 rows need 1 + 43 * 3 = 130 bytes, more than a 128-byte block; 42 rows need 127 and fit.
    // The request has the length its count asks for, so the length is not the cause of the
    // refusal.
    Bytes tooMany{1, 43};
    tooMany.resize(2 + 43 * 3);
    EXPECT_EQ(ask(command::writeErrorTable, tooMany)->command, refused);
    // A count of 2 calls for six row bytes, but three follow.
    EXPECT_EQ(ask(command::writeErrorTable, {1, 2, 0, 0, 0})->command, refused);
    EXPECT_EQ(ask(command::writeErrorTable, {8, 0})->command, refused);
}

// A count of 0xFF is how an erased block reads; written back as it stands it is refused,
// with the bare error answer, and the unit keeps what it had.
TEST_F(UnitTablesTest, AnErasedErrorTableWrittenBackIsRefused) {
    Bytes erasedBlock{1};
    erasedBlock.resize(1 + 128, 0xFF);
    const Bytes before = imageBytes(27136 + 128, 128);
    for (const Bytes& request : {Bytes{1, 0xFF}, erasedBlock}) {
        EXPECT_EQ(ask(command::writeErrorTable, request),
                  (Frame{1, command::writeErrorTable | 0x80, {}}))
            << request.size() << " bytes, count " << int{request[1]};
    }
    EXPECT_EQ(imageBytes(27136 + 128, 128), before);
}

TEST_F(UnitTablesTest, AnErrorTableNeverWrittenReadsAsItsCountAlone) {
    UnitConfig config;
    // The block is erased before the unit is constructed, because the unit works on its own copy
    // of the configuration.
    std::fill_n(config.image.begin() + 27136 + 2 * 128, 128, std::uint8_t{0xFF});
    UnitModel blank{config, source, [] { return DateTime{2024, 6, 30, 12, 0, 0}; }, 0ms};
    const auto out = blank.receive(encodeFrame(Frame{1, command::readErrorTable, {2}}), 10ms);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Frame>(out.front()).data, (Bytes{2, 0xFF}));
    const auto signature =
        blank.receive(encodeFrame(Frame{1, command::errorTableSignature, {2}}), 20ms);
    Bytes expected{2};
    // With the count at 0xFF there are no rows to sign, so the CRC runs over that single byte.
    const Bytes crc = signatureOf({0xFF});
    expected.insert(expected.end(), crc.begin(), crc.end());
    EXPECT_EQ(std::get<Frame>(signature.front()).data, expected);
}

TEST_F(UnitTablesTest, RelayCodesAreWrittenReadAndSigned) {
    EXPECT_EQ(ask(command::readRelays, {})->data, Bytes(8, 0x80));
    const Bytes codes{0x95, 0x33, 0x47, 0x05, 0x80, 0x99, 0x22, 0x11};
    EXPECT_EQ(ask(command::writeRelays, codes), (Frame{1, command::writeRelays, {}}));
    EXPECT_EQ(ask(command::readRelays, {})->data, codes);
    EXPECT_EQ(ask(command::relaySignature, {})->data, signatureOf(codes));
    // 11272 is the byte right after the eight relay codes; a write that ran past them would change
    // it.
    EXPECT_EQ(imageBytes(11264 + 8, 1), Bytes{0xFF}) << "the filler stays";
    EXPECT_EQ(ask(command::writeRelays, Bytes(7, 0))->command, command::writeRelays | 0x80);
}

TEST(TablePageFaults, DropRenumberAndShortenTablePages) {
    FaultPlan plan;
    addFault(plan, "drop-table-page:3");
    addFault(plan, "wrong-table-page:5");
    addFault(plan, "short-table-page:7");
    // Pages run from 1 to 11, and the fault text must name one after the colon.
    EXPECT_THROW(addFault(plan, "wrong-table-page:12"), std::invalid_argument);
    EXPECT_THROW(addFault(plan, "short-table-page"), std::invalid_argument);
    FaultInjector faults(plan, 1);
    // Builds a full page answer for table 4: two number bytes and 128 bytes of 0x11.
    const auto answer = [](std::uint8_t command, std::uint8_t page) {
        Bytes data{4, page};
        data.resize(130, 0x11);
        return Transmissions{Frame{1, command, data}};
    };
    const auto framed = [](std::uint8_t command, Bytes data) {
        return lineText(frameBytes(Frame{1, command, std::move(data)}));
    };
    EXPECT_EQ(faults.wireText(answer(60, 3)), "");
    EXPECT_NE(faults.wireText(answer(60, 3)), "") << "once only";
    Bytes renumbered{4, 6};
    renumbered.resize(130, 0x11);
    EXPECT_EQ(faults.wireText(answer(60, 5)), framed(60, renumbered));
    // The same fault also renumbers a command 59 answer that holds just table and page, even
    // though it has already acted on command 60.
    EXPECT_EQ(faults.wireText(Transmissions{Frame{1, 59, {4, 5}}}), framed(59, {4, 6}));
    // The shortened page keeps its numbers and 64 of its 128 content bytes.
    Bytes half{4, 7};
    half.resize(2 + 64, 0x11);
    EXPECT_EQ(faults.wireText(answer(60, 7)), framed(60, half));
    EXPECT_EQ(faults.wireText(Transmissions{Frame{1, 86, {3, 0}}}), framed(86, {3, 0}))
        << "whole-image pages are not table pages";
}

} // namespace
} // namespace tl7r::sim
