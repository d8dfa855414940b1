/*
 * Pins the stored bytes, grid texts and text files of the calibration, extended, instrumental
 * error and relay tables to known values. Many tests go in a circle: bytes decode into a grid,
 * which encodes back to bytes or goes out as text lines and is read again, and both ways must end
 * at the same bytes, since a block's signature is a CRC over them. An out-of-range number typed
 * into a grid keeps its low bits, while a text file is refused whole at its first bad line. The
 * last tests cover page transfer, read answers and files on disk.
 */
#include "core/blocks/block_catalogue.h"
#include "core/blocks/ext_tar_table.h"
#include "core/blocks/instrumental_error.h"
#include "core/blocks/relay_codes.h"
#include "core/blocks/table_text.h"
#include "core/blocks/table_transfer.h"
#include "core/blocks/tar_table.h"
#include "core/foundation/handler_error.h"
#include "core/platform/file_paths.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tl7r {
namespace {

namespace fs = std::filesystem;
namespace tp = table_pages;
namespace ie = instrumental_error;
using Bytes = std::vector<std::uint8_t>;
using test::hexOf;
using Lines = std::vector<std::string>;

// Copies the table into the vector type that Encode returns, so the two compare directly and a
// test can change single bytes.
Bytes defaultCalibrationTable() {
    const SettingsTable table = DefaultCalibrationTable();
    return {table.begin(), table.end()};
}

Bytes defaultExtendedTable() {
    const SettingsTable table = DefaultExtendedTable();
    return {table.begin(), table.end()};
}

// A calibration grid of `points` real points (level 10·i, volume 5·i), padded with the last.
StringGrid calibrationGrid(int points) {
    // Column 1 is the level and column 2 the volume, with rows counted from 1. points must be at
    // least 1, or i would start at -1. With 100 points, rows 100 to 352 all hold 990 and 495.
    StringGrid grid = tar_table::MakeGrid();
    for (int row = 1; row <= tar_table::kRows; ++row) {
        const int i = std::min(row, points) - 1;
        grid.setText(1, row, std::to_string(10 * i));
        grid.setText(2, row, std::to_string(5 * i));
    }
    return grid;
}

TEST(CalibrationTable, TheDefaultTableShowsLevelZeroAndTensOfLitres) {
    StringGrid grid = tar_table::MakeGrid();
    // Decode fills the grid and also returns the unit of volume it found in entry 1; true means
    // tens of litres.
    EXPECT_EQ(tar_table::Decode(defaultCalibrationTable(), grid), true);
    EXPECT_EQ(grid.text(1, 1), "0") << "entry 1 carries the scale code, shown as level 0";
    EXPECT_EQ(grid.text(2, 1), "0");
    EXPECT_EQ(grid.text(1, 2), "10");
    EXPECT_EQ(grid.text(2, 2), "5");
    EXPECT_EQ(grid.text(1, 11), "100");
    EXPECT_EQ(grid.text(2, 11), "166");
    EXPECT_EQ(grid.text(1, 352), "3400");
    EXPECT_EQ(grid.text(2, 352), "20241");
    EXPECT_EQ(grid.text(0, 352), "352");
    // Row 1 shows 0 where the bytes hold the code 100, so the encoder has to put the code back,
    // guided by its tens flag, to reach the same bytes.
    EXPECT_EQ(tar_table::Encode(grid, true), defaultCalibrationTable());

    // The high byte of entry 1 is 00, so changing byte 1 alone turns the code from 100 into 123.
    Bytes odd = defaultCalibrationTable();
    odd[1] = 0x7B; // scale code 123
    EXPECT_EQ(tar_table::Decode(odd, grid), std::nullopt) << "neither unit: the box stays";
}

TEST(CalibrationTable, TypedNumbersKeepTheirLow16BitsAndRowOneCarriesTheScaleCode) {
    StringGrid grid = calibrationGrid(352);
    // The level of row 1 is the place of the scale code, so the 777 typed here must vanish. 0x03E8
    // is 1000, the litres in a cubic metre, and 0x0064 is 100, the same volume in tens of litres.
    grid.setText(1, 1, "777");
    // 70000 - 65536 = 4464, which is 0x1170; the -1 typed beside it becomes 0xFFFF.
    grid.setText(1, 2, "70000");
    grid.setText(2, 2, "-1");
    const Bytes litres = tar_table::Encode(grid, false);
    EXPECT_EQ(hexOf(std::span(litres).first(8)), "03E800001170FFFF");
    const Bytes tens = tar_table::Encode(grid, true);
    EXPECT_EQ(hexOf(std::span(tens).first(4)), "00640000");

    // One bad cell far down stops the whole encoding. Neither digits with a letter behind them nor
    // an empty cell pass for a number.
    grid.setText(2, 300, "12a");
    EXPECT_THROW(tar_table::Encode(grid, false), ConversionError);
    grid.setText(2, 300, "");
    EXPECT_THROW(tar_table::Encode(grid, false), ConversionError);
}

TEST(CalibrationTable, TheTextFileHoldsTheLargestPointThenThePointsThenAMarker) {
    const StringGrid grid = calibrationGrid(100);
    // The largest point, 100 points and the marker make 102 lines. Volumes are written in cubic
    // metres, so 495 tens of litres become 4,95.
    const Lines tens = tar_table::TextLines(grid, true, ',');
    ASSERT_EQ(tens.size(), 102u);
    EXPECT_EQ(tens[0], "990\t4,95") << "row 352: the last point repeated";
    EXPECT_EQ(tens[1], "0\t0");
    EXPECT_EQ(tens[2], "10\t0,05");
    EXPECT_EQ(tens[100], "990\t4,95");
    EXPECT_EQ(tens[101], "-");
    // The cell text 5 now means litres, so it is written as 0.005 where the lines above had 0,05.
    const Lines litres = tar_table::TextLines(grid, false, '.');
    EXPECT_EQ(litres[2], "10\t0.005") << "the same physical unit in both modes";

    // The writer stops at the first repeated level text, even if later rows differ.
    StringGrid gap = calibrationGrid(352);
    // Row 5 now repeats the level 30 of row 4, so the file ends early: the largest point, rows 1
    // to 4 and the marker are six lines.
    gap.setText(1, 5, gap.text(1, 4));
    EXPECT_EQ(tar_table::TextLines(gap, true, '.').size(), 6u);
}

TEST(CalibrationTable, TheTextReaderTakesCommaOrPointAndPicksTheUnitFromTheLargestVolume) {
    struct Case {
        Lines lines;
        bool tens;
        const char* volumeOfRow1;
    };
    // The first line decides the unit: 65.5 m³ gives litres and 65.51 already tens, though 65510
    // litres would still fit 16 bits. 0.29 must give 290 or 29, but 0.29 × 100 in double precision
    // falls just short of 29, so bare truncation would store 28. In the last case 15.5 litres lose
    // their fraction and become 15.
    const Case cases[] = {
        {{"3400\t65.5", "0\t0.29", "-"}, false, "290"},
        {{"3400\t65,51", "0\t0,29", "-"}, true, "29"},
        {{"3400\t65.51", "0\t0.29", "-"}, true, "29"},
        {{"3400\t1", "0\t0.0155", "-"}, false, "15"},
    };
    for (const Case& c : cases) {
        const auto table = tar_table::FromTextLines(c.lines);
        ASSERT_TRUE(table) << c.lines[0];
        EXPECT_EQ(table->tensOfLitres, c.tens) << c.lines[0];
        EXPECT_EQ(table->rows[0].second, c.volumeOfRow1) << c.lines[0];
    }
    // Rows after the last point repeat it; blank lines after the marker are no points.
    const auto table = tar_table::FromTextLines({"30\t1", "0\t0", "10\t0,5", "30\t0,9", "-", ""});
    // The first line sets the unit and is no row itself: it gives 1 m³ for level 30, while rows[2]
    // holds the 900 litres of the point's own line. That point then fills the rest up to index
    // 351.
    ASSERT_TRUE(table) << table.fault.reason;
    EXPECT_EQ(table->rows[1], (std::pair<std::string, std::string>{"10", "500"}));
    EXPECT_EQ(table->rows[2], (std::pair<std::string, std::string>{"30", "900"}));
    EXPECT_EQ(table->rows[351], (std::pair<std::string, std::string>{"30", "900"}));
}

TEST(CalibrationTable, TextFilesRoundTripUnderCommaAndPointLocales) {
    for (const char separator : {',', '.'}) {
        for (const bool tens : {true, false}) {
            StringGrid grid = tar_table::MakeGrid();
            tar_table::Decode(defaultCalibrationTable(), grid);
            // The grid holds the same numbers for both flags, and only the flag gives them a unit.
            // The largest volume, 20241, is written as 202.41 m³ in tens of litres and as 20.241
            // m³ in litres, one above and one below the limit for litres, so the reader finds the
            // right unit without being told.
            const auto table =
                tar_table::FromTextLines(tar_table::TextLines(grid, tens, separator));
            ASSERT_TRUE(table);
            EXPECT_EQ(table->tensOfLitres, tens);
            StringGrid back = tar_table::MakeGrid();
            for (int row = 1; row <= tar_table::kRows; ++row) {
                // rows counts from 0 and the grid from 1, hence the row - 1.
                back.setText(1, row, table->rows[static_cast<std::size_t>(row - 1)].first);
                back.setText(2, row, table->rows[static_cast<std::size_t>(row - 1)].second);
            }
            EXPECT_EQ(tar_table::Encode(back, tens), tar_table::Encode(grid, tens))
                << separator << tens;
        }
    }
}

TEST(ExtendedTable, PercentagesGoThroughSinglePrecision) {
    struct Case {
        const char* typed;
        std::uint16_t stored;
    };
    for (const Case& c : {Case{"0.03", 3}, Case{"0,29", 29}, Case{"0.53", 53}, Case{"12,34", 1234},
                          Case{"12.345", 1234}, Case{"-1", 65436}, Case{"655,35", 65535}}) {
        // Both separators are read whatever the second argument is. The result is the number times
        // 100 in 16 bits: -1 gives -100, stored as 65536 - 100 = 65436, and 12.345 loses its third
        // decimal and gives 1234.
        EXPECT_EQ(ext_table::Hundredths(c.typed, ','), c.stored) << c.typed;
    }
    EXPECT_THROW(ext_table::Hundredths("", ','), ConversionError);
    // A general float parser would read 1e2 as 100; only plain decimals count as numbers here.
    EXPECT_THROW(ext_table::Hundredths("1e2", ','), ConversionError);
    // This is the short form without trailing zeros: 1000 gives 10, where a grid cell shows 10,00.
    EXPECT_EQ(ext_table::PercentText(1234, ','), "12,34");
    EXPECT_EQ(ext_table::PercentText(1000, ','), "10");
}

TEST(ExtendedTable, TheDefaultTableIsTheIdentityAndItsTextFileHas101Points) {
    StringGrid grid = ext_table::MakeGrid();
    ext_table::Decode(defaultExtendedTable(), grid, ',');
    // Rows 1 to 101 map 0 to 100 percent onto themselves, and the table is then filled up with
    // 100, as row 352 shows.
    for (int row = 1; row <= 101; ++row) {
        EXPECT_EQ(grid.text(1, row), std::to_string(row - 1) + ",00");
        EXPECT_EQ(grid.text(2, row), std::to_string(row - 1) + ",00");
    }
    EXPECT_EQ(grid.text(1, 352), "100,00");
    EXPECT_EQ(ext_table::Encode(grid, ','), defaultExtendedTable());
    // Pins the default bytes themselves; the round trip above would hold for any default that
    // encodes back to itself.
    EXPECT_EQ(CalcCrc16(ext_table::Encode(grid, ',')), 0x30C3);
    // The grid shows both decimals; the file keeps the numbers' shortest form.
    const Lines lines = ext_table::TextLines(grid, ',');
    // 101 points and the marker. Unlike the calibration file, this one has no largest point in
    // front, so lines[1] is already the second point.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[1], "1\t1");
    EXPECT_EQ(lines[101], "-");
}

TEST(ExtendedTable, TheTextReaderTakesADecimalCommaAndPadsWithTheLastPoint) {
    const auto table = ext_table::FromTextLines({"0\t0", "12,34\t13,5", "-"}, '.');
    ASSERT_TRUE(table);
    // The file was written with commas and is read for a point: the cells come out with the
    // separator asked for and with both decimals.
    EXPECT_EQ(table->rows[1], (std::pair<std::string, std::string>{"12.34", "13.50"}));
    EXPECT_EQ(table->rows[351], table->rows[1]);
    EXPECT_EQ(table->linesLeftOut, 0u);

    // 360 points meet 352 rows. The file is still accepted, and the surplus of 8 is counted in
    // linesLeftOut, without the marker.
    Lines many(360, "1\t2");
    many.emplace_back("-");
    const auto cut = ext_table::FromTextLines(many, ',');
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->rows.size(), 352u);
    EXPECT_EQ(cut->linesLeftOut, 8u);
}

// Puts the texts in unchecked, so a test can plant bad cells. The row count includes the header
// row 0, which is why it is one more than the number of rows.
StringGrid errorGrid(const std::vector<std::pair<std::string, std::string>>& rows) {
    StringGrid grid = ie::MakeGrid();
    grid.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        grid.setText(1, static_cast<int>(i) + 1, rows[i].first);
        grid.setText(2, static_cast<int>(i) + 1, rows[i].second);
    }
    return grid;
}

// Every percentage and error a table holds is shown with both decimals, reads back as the
// same hundredths, and goes into the text file in the shortest form it always had.
TEST(TableCells, EveryStoredHundredthShowsBothDecimalsAndReadsBackToItself) {
    // The counter is wider than the stored value: a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (unsigned stored = 0; stored <= 0xFFFF; ++stored) {
        const auto hundredths = static_cast<std::uint16_t>(stored);
        const std::string percent = ext_table::CellText(hundredths, ',');
        // Three characters from the separator on are the separator and two digits.
        ASSERT_EQ(percent.size() - percent.find(','), 3u) << percent;
        ASSERT_EQ(ext_table::Hundredths(percent, ','), hundredths) << percent;
        const std::string error = ie::ErrorCellText(hundredths, '.');
        ASSERT_EQ(error, ext_table::CellText(hundredths, '.'));
        // With a single row, block[0] is the count, block[1] the temperature, and block[2] and
        // block[3] the error, high byte first.
        const ie::Encoded row = ie::Encode(errorGrid({{"0", error}}), '.');
        ASSERT_EQ(row.block[2] << 8 | row.block[3], static_cast<int>(stored)) << error;
    }
    // The cells carry both decimals, as the grid shows them, and the text lines must still come
    // out short.
    StringGrid ext = ext_table::MakeGrid();
    ext.setText(1, 1, "12,10");
    ext.setText(2, 1, "12,00");
    EXPECT_EQ(ext_table::TextLines(ext, ',').front(), "12,1\t12");
    StringGrid errors = ie::MakeGrid();
    errors.setRowCount(2);
    errors.setText(1, 1, "25");
    errors.setText(2, 1, "1,50");
    EXPECT_EQ(ie::TextLines(errors, ',').front(), "25\t1,5");
}

TEST(InstrumentalErrors, RowsEncodeAsTemperatureByteAndHundredthsOfAPicofarad) {
    const ie::Encoded two = ie::Encode(errorGrid({{"-10", "1,5"}, {"25", "0,05"}}), ',');
    ASSERT_EQ(two.error, ie::InputError::None);
    // 02 is the row count. -10 is F6 in two's complement and 1,5 pF is 150, or 0096; 25 is 19 and
    // 0,05 pF is 0005. That makes 1 + 2 × 3 = 7 bytes.
    EXPECT_EQ(hexOf(std::span(two.block).first(two.tableBytes())), "02F6009619"
                                                                   "0005");
    EXPECT_EQ(two.block.size(), 128u);
    // Byte 7 is the first one behind the rows and already filler. The signature below stops before
    // it.
    EXPECT_EQ(two.block[7], 0xFF);
    EXPECT_EQ(CalcCrc16(std::span(two.block).first(7)),
              SignatureOf({BlockKind::Errors, 1}, two.block));

    struct Case {
        const char* temperature;
        const char* error;
        const char* row;
        const char* shownTemperature;
        const char* shownError;
    };
    // A value typed beyond the range of its field comes back changed: 200 is stored as C8 and read
    // as a signed byte, 200 - 256 = -56, and -0,5 is -50, stored as FFCE and shown as 65486
    // hundredths, 654,86.
    const Case cases[] = {
        {"200", "0", "C80000", "-56", "0,00"},  {"128", "0", "800000", "-128", "0,00"},
        {"0", "12,34", "0004D2", "0", "12,34"}, {"0", "12,3", "0004CE", "0", "12,30"},
        {"0", "-0,5", "00FFCE", "0", "654,86"}, {"+5", "1.5", "050096", "5", "1,50"},
    };
    for (const Case& c : cases) {
        const ie::Encoded one = ie::Encode(errorGrid({{c.temperature, c.error}}), ',');
        ASSERT_EQ(one.error, ie::InputError::None) << c.temperature << " " << c.error;
        EXPECT_EQ(hexOf(std::span(one.block).subspan(1, 3)), c.row);
        StringGrid shown = ie::MakeGrid();
        // The first four bytes are the count and the one row, so Decode works without the filler.
        ie::Decode(std::span(one.block).first(4), shown, ',');
        ASSERT_EQ(shown.rowCount(), 2);
        EXPECT_EQ(shown.text(1, 1), c.shownTemperature);
        EXPECT_EQ(shown.text(2, 1), c.shownError);
    }
}

// A table read and saved or written back unchanged must keep its bytes, or its signature
// stops matching the unit's: every hundredth is shown, in the grid and in the text file.
TEST(InstrumentalErrors, StoredErrorsRoundTripThroughGridAndTextFileToTheSameBytes) {
    // The leading 04 is the row count; each row is a signed temperature byte and two bytes of
    // hundredths. The errors include the smallest step and the largest value that fit.
    const Bytes table = test::bytesFromHex("04"
                                           "EC0001"   // -20 °C, 0.01 pF
                                           "0004D2"   // 12.34
                                           "19270F"   // 99.99
                                           "7FFFFF"); // 655.35
    for (const char separator : {',', '.'}) {
        SCOPED_TRACE(separator);
        StringGrid grid = ie::MakeGrid();
        ie::Decode(table, grid, separator);
        const std::string s(1, separator);
        EXPECT_EQ(grid.text(2, 1), "0" + s + "01");
        EXPECT_EQ(grid.text(2, 2), "12" + s + "34");
        EXPECT_EQ(grid.text(2, 3), "99" + s + "99");
        EXPECT_EQ(grid.text(2, 4), "655" + s + "35");
        // The first way back: straight from the cells, which must hold every digit needed to
        // rebuild the bytes.
        const ie::Encoded fromGrid = ie::Encode(grid, separator);
        ASSERT_EQ(fromGrid.error, ie::InputError::None);
        EXPECT_EQ(hexOf(std::span(fromGrid.block).first(fromGrid.tableBytes())), hexOf(table));

        // The second way back goes through text lines in the short form and a fresh grid, and has
        // to end at the same bytes as the first.
        const auto text = ie::FromTextLines(ie::TextLines(grid, separator), separator);
        ASSERT_TRUE(text) << text.fault.reason;
        const ie::Encoded fromText = ie::Encode(errorGrid(text->rows), separator);
        ASSERT_EQ(fromText.error, ie::InputError::None);
        EXPECT_EQ(hexOf(std::span(fromText.block).first(fromText.tableBytes())), hexOf(table));
    }
}

TEST(InstrumentalErrors, TheFirstBadCellIsItsInputError) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> rows;
        ie::InputError error;
    };
    // A temperature must be whole, and neither cell may be empty. In the last case both cells of
    // row 2 are bad, and the temperature is the one reported.
    const Case cases[] = {
        {{{"1.5", "1"}}, ie::InputError::Temperature},
        {{{"", "1"}}, ie::InputError::Temperature},
        {{{"1", "x"}}, ie::InputError::Error},
        {{{"1", ""}}, ie::InputError::Error},
        {{{"1", "1"}, {"a", "b"}}, ie::InputError::Temperature},
    };
    for (const Case& c : cases) {
        const ie::Encoded encoded = ie::Encode(errorGrid(c.rows), ',');
        EXPECT_EQ(encoded.error, c.error);
        // A failed encoding hands out no bytes, so a caller cannot mistake a half-built block for
        // a table.
        EXPECT_TRUE(encoded.block.empty());
    }
}

// One rule for every count byte a unit may hold: a count above 42 is a table never written.
// It shows no rows, signs its count byte as held (the CRC of FF for an erased block, as the
// unit answers it), is stored back byte for byte and is never written.
TEST(InstrumentalErrors, EveryCountByteFollowsOneRuleAndTheDefaultIsOneZeroRow) {
    struct Case {
        std::uint8_t count;
        int rows;
        bool neverWritten;
    };
    // 42 rows are the most that fit: 1 + 3 × 42 = 127 of the 128 bytes, while 43 would need 130.
    // The cases sit on both sides of that edge and at both ends of the byte.
    const Case cases[] = {
        {0, 0, false}, {1, 1, false}, {42, 42, false}, {43, 0, true}, {0xFF, 0, true},
    };
    for (const Case& c : cases) {
        // The block as the unit or the file holds it: rows of (17 °C, 0.1 pF), then 0xFF.
        Bytes block(128, 0xFF);
        block[0] = c.count;
        for (int row = 0; row < c.rows; ++row) {
            // Rows start behind the count byte, three bytes apart: row 0 at 1 and row 41 at 124,
            // whose last byte is 126.
            const std::size_t at = 1 + 3 * static_cast<std::size_t>(row);
            block[at] = 0x11;
            block[at + 1] = 0x00;
            block[at + 2] = 0x0A;
        }
        // 127 for 42 rows, but 1 for the counts 43 and 0xFF, where the count byte stands alone.
        const std::size_t signedBytes = 1 + 3 * static_cast<std::size_t>(c.rows);
        // As an int, because a std::uint8_t streamed into a failure message prints as a character.
        const int count = c.count;
        EXPECT_EQ(ie::NeverWritten(c.count), c.neverWritten) << count;
        EXPECT_EQ(ie::RowCount(c.count), c.rows) << count;
        EXPECT_EQ(ie::TableSize(block), signedBytes) << count;
        EXPECT_EQ(SignatureOf({BlockKind::Errors, 3}, block),
                  CalcCrc16(std::span(block).first(signedBytes)))
            << count << ": the count byte as held, and its rows";
        EXPECT_EQ(ie::Writable(block), !c.neverWritten) << count;

        // The grid starts with a row in it, so Decode must also remove what an earlier table left
        // behind.
        StringGrid grid = errorGrid({{"5", "5"}});
        ie::Decode(block, grid, ',');
        // The header row counts too, so a table without rows leaves a row count of 1.
        EXPECT_EQ(grid.rowCount(), c.rows + 1) << count;
        // A read answer carries the count byte and its rows; stored, it is the block again.
        EXPECT_EQ(ie::RegionOfTable(std::span(block).first(signedBytes)), block) << count;
        // What the grid shows encodes back to the same bytes, given the count it stands for.
        const ie::Encoded shown = ie::Encode(grid, ',', c.count);
        // The counts 0, 43 and 0xFF all leave the grid empty. The third argument of Encode tells
        // them apart, so a held 43 returns as 43 and not as 0.
        EXPECT_EQ(shown.block, block) << count;
        EXPECT_EQ(shown.tableBytes(), signedBytes) << count;
    }
    Bytes erased(128, 0xFF);
    EXPECT_EQ(SignatureOf({BlockKind::Errors, 1}, erased), 0x4040);
    // 7 stands for real rows, so unlike 43 or 0xFF it is not carried over to an empty grid.
    EXPECT_EQ(ie::Encode(ie::MakeGrid(), ',', 7).block[0], 0) << "an emptied table counts 0";
    EXPECT_FALSE(ie::Writable({})) << "no count byte at all";

    const SettingsPage page = DefaultInstrumentalErrorTable();
    StringGrid grid = ie::MakeGrid();
    ie::Decode(page, grid, ',');
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.text(0, 1), "1");
    EXPECT_EQ(grid.text(1, 1), "0");
    EXPECT_EQ(grid.text(2, 1), "0,00");
}

TEST(InstrumentalErrors, TheTextReaderTakesAtMost42LinesAndADecimalComma) {
    // Either separator is read, and the rows come back as the grid would show them: with the
    // separator asked for and two decimals.
    const auto comma = ie::FromTextLines({"25\t1,5", "-3\t0.25"}, ',');
    ASSERT_TRUE(comma);
    ASSERT_EQ(comma->rows.size(), 2u);
    EXPECT_EQ(comma->rows[0], (std::pair<std::string, std::string>{"25", "1,50"}));
    EXPECT_EQ(comma->rows[1], (std::pair<std::string, std::string>{"-3", "0,25"}));
    // 50 lines meet the limit of 42 rows. That is no refusal: the surplus of 8 is only counted.
    const auto many = ie::FromTextLines(Lines(50, "1\t2"), '.');
    ASSERT_TRUE(many);
    EXPECT_EQ(many->rows.size(), 42u);
    EXPECT_EQ(many->linesLeftOut, 8u);
    // A file with no lines at all is accepted, while one that holds just a blank line is refused
    // in the next test.
    const auto emptied = ie::FromTextLines({}, '.');
    ASSERT_TRUE(emptied) << "an empty file empties the table on purpose";
    EXPECT_TRUE(emptied->rows.empty());
}

// Every reader takes a file whole or refuses it at its first line that is not the table's
// two fields, naming that line; a file without data lines is refused as a whole (line 0).
TEST(TableTexts, EachReaderRefusesTheFirstLineThatIsNotItsFields) {
    using Reader = std::function<TextFault(const Lines&)>;
    // The readers return different result types. Reducing each to its fault lets one table of
    // cases serve all three, and a reader that accepts the lines is reported right here.
    const auto faultOf = [](const auto& load) {
        EXPECT_FALSE(load) << "loaded";
        return load.fault;
    };
    const Reader calibration = [&](const Lines& l) { return faultOf(tar_table::FromTextLines(l)); };
    const Reader extended = [&](const Lines& l) {
        return faultOf(ext_table::FromTextLines(l, ','));
    };
    const Reader errors = [&](const Lines& l) { return faultOf(ie::FromTextLines(l, ',')); };
    // reader refers to one of the three objects above, which outlive the table. line counts from
    // 1, and 0 stands for the file as a whole.
    struct Case {
        const char* what;
        const Reader& reader;
        Lines lines;
        std::size_t line;
        const char* reason;
    };
    // The limits follow from 16-bit storage: 65535 litres are 65.535 m³, and 65535 tens of litres
    // are 655.35 m³. A largest volume of 65 makes litres the unit, so 70 on a later line is too
    // much; 700 picks tens and exceeds even their limit. A temperature of 200 or an error of -0,5,
    // which a typed cell would wrap, is refused here.
    const Case cases[] = {
        {"a fraction for a level",
         calibration,
         {"3400\t65", "100,5\t1,5", "-"},
         2,
         "«Уровень, мм»: дробное число, а должно быть целое"},
        {"a fraction for a temperature",
         errors,
         {"25,5\t2"},
         1,
         "«Температура, град. С»: дробное число, а должно быть целое"},
        {"a missing volume", calibration, {"3400\t65", "100", "-"}, 2, "нет числа «Объем, м³»"},
        {"a missing first field", extended, {"\t5", "-"}, 1, "нет числа «Влажность, %»"},
        {"a missing error", errors, {"-5\t1", "25\t", ""}, 2, "нет числа «Погрешность, пФ»"},
        {"a huge level",
         calibration,
         {"3400\t65", "99999999999999999999\t1", "-"},
         2,
         "«Уровень, мм»: число вне пределов от 0 до 65535"},
        {"70 m3 in litres",
         calibration,
         {"3400\t65", "0\t0", "10\t70", "-"},
         3,
         "«Объем, м³»: число вне пределов от 0 до 65.535"},
        {"too much for tens of litres",
         calibration,
         {"3400\t700", "-"},
         1,
         "«Объем, м³»: число вне пределов от 0 до 655.35"},
        {"a huge percentage",
         extended,
         {"0\t0", "1\t655,36", "-"},
         2,
         "«Корр. влажность, %»: число вне пределов от 0 до 655.35"},
        {"a huge error",
         errors,
         {"25\t99999"},
         1,
         "«Погрешность, пФ»: число вне пределов от 0 до 655.35"},
        {"an exponent", errors, {"25\t1e2"}, 1, "«Погрешность, пФ»: «1e2» — не число"},
        {"a temperature out of a byte",
         errors,
         {"200\t1"},
         1,
         "«Температура, град. С»: число вне пределов от -128 до 127"},
        {"a negative volume",
         calibration,
         {"3400\t65", "0\t-5", "-"},
         2,
         "«Объем, м³»: число вне пределов от 0 до 65.535"},
        {"a negative level",
         calibration,
         {"3400\t65", "-5\t0", "-"},
         2,
         "«Уровень, мм»: число вне пределов от 0 до 65535"},
        {"a negative percentage",
         extended,
         {"-1\t0", "-"},
         1,
         "«Влажность, %»: число вне пределов от 0 до 655.35"},
        {"a negative error",
         errors,
         {"25\t-0,5"},
         1,
         "«Погрешность, пФ»: число вне пределов от 0 до 655.35"},
        {"';' separators",
         calibration,
         {"3400;65.5", "0;0.29", "-"},
         1,
         "числа должны разделяться знаком табуляции"},
        {"';' separators",
         extended,
         {"0\t0", "12,34;13,5", "-"},
         2,
         "числа должны разделяться знаком табуляции"},
        {"stray text in a field",
         calibration,
         {"3400\t65", "0\t0 m3", "-"},
         2,
         "«Объем, м³»: «0 m3» — не число"},
        {"two separators", extended, {"1,5.5\t1", "-"}, 1, "«Влажность, %»: «1,5.5» — не число"},
        {"a third field", errors, {"25\t1\t7"}, 1, "лишний текст после второго числа"},
        {"text after the end",
         calibration,
         {"3400\t65", "0\t0", "-", "5\t5"},
         4,
         "текст после строки \"-\", которой заканчивается таблица"},
        {"a blank line among points",
         extended,
         {"0\t0", "", "1\t1", "-"},
         2,
         "пустая строка среди строк таблицы"},
        {"only blank lines", calibration, {"", " ", ""}, 0, "в файле нет строк таблицы"},
        {"only blank lines", extended, {"", "\t"}, 0, "в файле нет строк таблицы"},
        {"only blank lines", errors, {""}, 0, "в файле нет строк таблицы"},
        {"only the largest point",
         calibration,
         {"30\t1", "-"},
         0,
         "в файле нет точек таблицы, только наибольшая"},
        {"nothing but the marker", extended, {"-"}, 0, "в файле нет строк таблицы"},
    };
    for (const Case& c : cases) {
        const TextFault fault = c.reader(c.lines);
        EXPECT_EQ(fault.lineNumber, c.line) << c.what;
        // The fault quotes the line exactly as it was read, and stays empty when no single line is
        // to blame. at() throws rather than read outside the lines.
        EXPECT_EQ(fault.line, c.line == 0 ? "" : c.lines.at(c.line - 1)) << c.what;
        EXPECT_EQ(fault.reason, c.reason) << c.what;
    }
}

TEST(TableTexts, TheRefusalNamesTheFileTheLineAndItsText) {
    // The tab is shown as ⇥, so the reader of the message can see where the fields were split.
    EXPECT_EQ(RefusedTextFileText("/t/a.txt", {2, "100,5\t1,5", "почему"}),
              "Таблица не загружена из файла /t/a.txt.\nСтрока 2: \"100,5⇥1,5\"\nпочему.\n"
              "Таблица не изменена.");
    // With line number 0 the quoted line drops out and only the reason remains.
    EXPECT_EQ(RefusedTextFileText("b.txt", {0, "", "в файле нет строк таблицы"}),
              "Таблица не загружена из файла b.txt.\nв файле нет строк таблицы.\n"
              "Таблица не изменена.");
    const std::string shown = RefusedTextFileText("c.txt", {1, std::string(1000, 'x'), "-"});
    EXPECT_NE(shown.find(std::string(80, 'x') + "…\""), std::string::npos) << "a long line is cut";
}

// What our own writers make loads back to the same stored bytes, under either separator,
// with spaces around the fields, a byte order mark, and blank lines at the end.
TEST(TableTexts, WrittenFilesLoadBackToTheSameBytes) {
    for (const char separator : {',', '.'}) {
        StringGrid ext = ext_table::MakeGrid();
        ext_table::Decode(defaultExtendedTable(), ext, separator);
        // One hundredth, the smallest step, replaces the default 1,00 of row 2, so the round trip
        // covers more than whole percentages.
        ext.setText(1, 2, separator == ',' ? "0,01" : "0.01");
        Lines lines = ext_table::TextLines(ext, separator);
        // These blank lines come after the marker, where they are allowed; between points they
        // would be a fault.
        lines.insert(lines.end(), {"", "  "});
        const auto extLoad = ext_table::FromTextLines(lines, separator);
        ASSERT_TRUE(extLoad) << extLoad.fault.reason;
        StringGrid extBack = ext_table::MakeGrid();
        for (int row = 1; row <= ext_table::kRows; ++row) {
            extBack.setText(1, row, extLoad->rows[static_cast<std::size_t>(row - 1)].first);
            extBack.setText(2, row, extLoad->rows[static_cast<std::size_t>(row - 1)].second);
        }
        EXPECT_EQ(ext_table::Encode(extBack, separator), ext_table::Encode(ext, separator));

        // Four rows without filler: -10, 25, -128 and 127 degrees with 1.50, 0.05, 2.55 and 655.35
        // pF, which takes in both ends of the signed byte and the largest error.
        const Bytes block{0x04, 0xF6, 0x00, 0x96, 0x19, 0x00, 0x05,
                          0x80, 0x00, 0xFF, 0x7F, 0xFF, 0xFF};
        StringGrid errors = ie::MakeGrid();
        ie::Decode(block, errors, separator);
        const auto errorsLoad = ie::FromTextLines(ie::TextLines(errors, separator), separator);
        ASSERT_TRUE(errorsLoad) << errorsLoad.fault.reason;
        for (int row = 1; row < errors.rowCount(); ++row) {
            // at() throws if the reader returned fewer rows than were written, so a lost row fails
            // the test instead of reading past the end.
            const auto& [temperature, error] =
                errorsLoad->rows.at(static_cast<std::size_t>(row - 1));
            EXPECT_EQ(temperature, errors.text(1, row)) << separator << row;
            EXPECT_EQ(error, errors.text(2, row)) << separator << row;
        }
    }
    // A tab behind the second field is accepted as long as no text follows it. The 65,5 keeps the
    // unit at litres, so 0,29 becomes 290.
    const auto spaced = tar_table::FromTextLines({" 3400 \t 65,5 ", "0\t 0,29\t", "-"});
    ASSERT_TRUE(spaced) << spaced.fault.reason;
    EXPECT_EQ(spaced->rows[0].second, "290");
}

TEST(RelayCodes, CodesShowTheirPurposeAndStateAndEncodeBack) {
    struct Case {
        std::uint8_t code;
        const char* purpose;
        const char* state;
        std::uint8_t writtenBack;
    };
    // The top bit is the state and the other seven bits are the purpose: 0x95 is 0x80 + 0x15,
    // where 1 is the kind and 5 the channel. 0x99 has the same kind with channel 9, which the list
    // lacks, so it is shown as the number 0x19, without the top bit.
    const Case cases[] = {
        {0x95, "Канал 5 \"Авар. максимум\"", "Лог 1", 0x95},
        {0x33, "Канал 3 \"Минимум\"", "Лог 0", 0x33},
        {0x80, "Не используется.", "Лог 1", 0x80},
        {0x28, "Канал 8 \"Максимум\"", "Лог 0", 0x28},
        {0xF0, "Максимум по любому каналу (длительность срабатывания 5сек)", "Лог 1", 0xF0},
        // No list entry gives the code exactly: shown as its value and written back as it
        // came, a channel nibble on a kind that has none included.
        {0x99, "0x19", "Лог 1", 0x99},
        {0x30, "0x30", "Лог 0", 0x30},
        {0x47, "0x47", "Лог 0", 0x47},
        {0x05, "0x05", "Лог 0", 0x05},
        {0xF3, "0x73", "Лог 1", 0xF3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relay_codes::PurposeText(c.code), c.purpose) << int{c.code};
        EXPECT_EQ(relay_codes::StateText(c.code), c.state) << int{c.code};
        // The two texts together must rebuild the code, also from the hexadecimal form; otherwise
        // showing and saving a relay would change a code that the list does not know.
        EXPECT_EQ(relay_codes::Code(c.purpose, c.state), c.writtenBack) << int{c.code};
    }
    EXPECT_EQ(relay_codes::Code("", "Лог 1"), 0x80) << "an empty purpose is no purpose";
    EXPECT_EQ(relay_codes::Code("Не используется.", "Лог 0"), 0x00);
    // An empty state leaves the top bit clear, as Лог 0 does.
    EXPECT_EQ(relay_codes::Code("Канал 1 \"Авар. максимум\"", ""), 0x11);

    const auto& purposes = relay_codes::Purposes();
    // The list runs by channel with three kinds each behind one leading entry: channel 5, kind 1
    // is at 1 + 3 × 4 + 0 = 13, and channel 3, kind 3 at 1 + 3 × 2 + 2 = 9.
    ASSERT_EQ(purposes.size(), 29u);
    EXPECT_EQ(purposes[13], "Канал 5 \"Авар. максимум\"");
    EXPECT_EQ(purposes[9], "Канал 3 \"Минимум\"");
    EXPECT_EQ(purposes[28], "Максимум по любому каналу (длительность срабатывания 5сек)");
    // Each entry must come back from its own code, which also rules out two different texts
    // sharing one code.
    for (std::size_t i = 0; i < purposes.size(); ++i) {
        EXPECT_EQ(relay_codes::PurposeText(relay_codes::PurposeCode(i)), purposes[i]) << i;
    }
    // The signature covers the eight codes, never the filler.
    const Bytes region = relay_codes::Region(Bytes(8, 0x80));
    // Eight codes are followed by 120 bytes of filler; the signature must equal the CRC of the
    // codes alone.
    EXPECT_EQ(region.size(), 128u);
    EXPECT_EQ(SignatureOf({BlockKind::Relays, 0}, region), CalcCrc16(Bytes(8, 0x80)));
}

TEST(TablePages, RequestsAndAnswersOfOnePage) {
    const Bytes table = defaultCalibrationTable();
    // The data are the table number, the page number counted from 1, and the 128 bytes of the
    // page: 130 in all. Page 1 opens with the scale code 0064.
    const Bytes first = tp::WriteRequestData(3, 1, table);
    ASSERT_EQ(first.size(), 130u);
    EXPECT_EQ(hexOf(std::span(first).first(10)), "0301"
                                                 "00640000"
                                                 "000A0005");
    const Bytes last = tp::WriteRequestData(14, 11, table);
    EXPECT_EQ(last[0], 14);
    EXPECT_EQ(last[1], 11);
    // Page 11 starts at 10 × 128 = 1280 and ends the table, as 352 points of 4 bytes are 1408
    // bytes, or 11 pages. Page 12 would lie beyond the end, so it throws.
    EXPECT_TRUE(std::equal(last.begin() + 2, last.end(), table.begin() + 1280));
    EXPECT_THROW(tp::WriteRequestData(3, 12, table), std::out_of_range);

    // Table 3, page 5, two points of 4 bytes each, and one byte too many, which makes no whole
    // point and is dropped.
    const Bytes data = test::bytesFromHex("0305"
                                          "000A0005"
                                          "0014000F"
                                          "00");
    const Answer answer{1, 60, data};
    EXPECT_TRUE(tp::NamesTable(answer, 3));
    EXPECT_FALSE(tp::NamesTable(answer, 13)) << "the table number says where the points go";
    // Without data there is no table number to compare, so the answer names no table.
    EXPECT_FALSE(tp::NamesTable(Answer{1, 60, {}}, 3));
    const auto entries = tp::PageEntries(answer);
    EXPECT_EQ(entries, (std::vector<tp::Entry>{{10, 5}, {20, 15}})) << "whole points only";
    EXPECT_EQ(hexOf(tp::TableBytes(entries)), "000A00050014000F");
}

TEST(BlockCatalogue, ReadAnswersOfTheErrorTableAndTheRelays) {
    // Behind the leading 01 stands the count 02, which calls for 6 bytes of rows. Only 5 follow,
    // so there is no region at all rather than one with a guessed byte.
    const auto errors = RegionFromReadAnswer({BlockKind::Errors, 2},
                                             Answer{1, 63, test::bytesFromHex("0102F600961900")});
    EXPECT_FALSE(errors) << "the second row is cut short";
    const auto whole = RegionFromReadAnswer({BlockKind::Errors, 2},
                                            Answer{1, 63, test::bytesFromHex("0102F60096190005")});
    ASSERT_TRUE(whole);
    // The leading 01 of the answer is not part of the region, which begins with the count; filler
    // starts right behind the seventh byte.
    EXPECT_EQ(hexOf(std::span(*whole).first(8)), "02F6009619"
                                                 "0005FF");
    // A count byte of FF stands for no rows, so this answer is complete although nothing follows
    // it.
    const auto never =
        RegionFromReadAnswer({BlockKind::Errors, 2}, Answer{1, 63, test::bytesFromHex("01FF")});
    ASSERT_TRUE(never);
    EXPECT_EQ(*never, Bytes(128, 0xFF)) << "a table never written is stored as it came";

    // Seven bytes cannot hold the eight relay codes. Nine are enough: index 7 of the region is the
    // last code and index 8 is already filler.
    EXPECT_FALSE(RegionFromReadAnswer({BlockKind::Relays, 0}, Answer{1, 69, Bytes(7, 0x80)}));
    const auto relays = RegionFromReadAnswer({BlockKind::Relays, 0}, Answer{1, 69, Bytes(9, 0x11)});
    ASSERT_TRUE(relays);
    EXPECT_EQ((*relays)[7], 0x11);
    EXPECT_EQ((*relays)[8], 0xFF);
    for (const BlockKindEntry& entry : BlockKinds()) {
        EXPECT_TRUE(entry.onLine) << entry.name;
    }
}

class TableTextFileTest : public ::testing::Test {
protected:
    // The random number in the name keeps test processes that run side by side out of each other's
    // folders.
    TableTextFileTest()
        : root(fs::temp_directory_path() /
               ("tl7r_table_text_" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root);
    }
    ~TableTextFileTest() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

TEST_F(TableTextFileTest, LinesEndInCrLfAndReadBackWithEitherLineEnd) {
    const fs::path file = root / "table.txt";
    ASSERT_TRUE(WriteTextLines(file, {"1\t2", "-"}));
    // Opened in binary, so the check sees the line ends as they are on disk, on every platform.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1\t2\r\n-\r\n");
    EXPECT_EQ(ReadTextLines(file), (Lines{"1\t2", "-"}));
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Its last line has no line end and still counts as a line.
    std::ofstream(root / "unix.txt", std::ios::binary) << "1\t2\n3\t4";
    EXPECT_EQ(ReadTextLines(root / "unix.txt"), (Lines{"1\t2", "3\t4"}));
    EXPECT_FALSE(ReadTextLines(root / "missing.txt"));
    // The writer does not create the folder; it reports the failure to its caller.
    EXPECT_FALSE(WriteTextLines(root / "no folder" / "table.txt", {"1"}));
    // The extension is compared with case, so .TXT is not recognised and gets .txt added.
    EXPECT_EQ(WithTxtExtension("table.TXT"), "table.TXT.txt");
    EXPECT_EQ(WithTxtExtension("table.txt"), "table.txt");
}

#ifndef _WIN32
// A pipe would hold the reader until someone writes to it: it is refused unopened.
TEST_F(TableTextFileTest, APipeIsRefusedNotWaitedOn) {
    const fs::path pipe = root / "table.txt";
    // Opening a pipe for reading normally blocks until a writer opens it, so a reader that skipped
    // the check would hang the whole test run here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ReadTextLines(pipe));
    // The call gets nothing but the path, so it has to find out for itself why the file cannot be
    // read.
    EXPECT_EQ(CannotReadText(Utf8OfPath(pipe)),
              "Невозможно прочитать файл: " + Utf8OfPath(pipe) + " не является обычным файлом");
    EXPECT_EQ(KindOfFile(pipe), FileKind::NotRegular);
    // A folder is not a regular file either, while a missing path is a kind of its own, so a
    // caller can tell the two apart.
    EXPECT_EQ(KindOfFile(root), FileKind::NotRegular);
    EXPECT_EQ(KindOfFile(root / "missing"), FileKind::Missing);
}
#endif

// Text from the user, the settings and the file dialogs is UTF-8 on every system; a folder
// with a Cyrillic name is found through it, by the table files and by the settings file.
TEST_F(TableTextFileTest, ACyrillicFolderIsFoundThroughItsUtf8Name) {
    // The path is joined as UTF-8 text, and PathFromUtf8 alone converts it. A path built straight
    // from a narrow string would be read in the system's own code page on Windows.
    const std::string folderText = Utf8OfPath(root) + "/Настройки";
    const fs::path folder = PathFromUtf8(folderText);
    ASSERT_TRUE(fs::create_directories(folder));
    EXPECT_TRUE(folder.filename() == fs::path(u8"Настройки"));
    EXPECT_EQ(Utf8OfPath(folder), folderText);

    const std::string tableText = folderText + "/таблица.txt";
    ASSERT_TRUE(WriteTextLines(PathFromUtf8(tableText), {"25\t1,5"}));
    // Looks for the file through a u8 literal, which does not depend on the conversion being
    // tested.
    EXPECT_TRUE(fs::is_regular_file(folder / u8"таблица.txt"));
    const auto lines = ReadTextLines(PathFromUtf8(tableText));
    ASSERT_TRUE(lines);
    const auto table = ie::FromTextLines(*lines, ',');
    ASSERT_TRUE(table) << table.fault.reason;
    EXPECT_EQ(table->rows.at(0), (std::pair<std::string, std::string>{"25", "1,50"}));

    const fs::path settings = SettingsFileName(PathFromUtf8(folderText), 7);
    ASSERT_TRUE(CreateDefaultSettingsFile(PathFromUtf8(folderText), 7));
    EXPECT_TRUE(fs::is_regular_file(folder / "KRT7_SETTINGS.BIN"));
    EXPECT_EQ(Utf8OfPath(settings.parent_path()), folderText);
    SettingsImage image{};
    // The same folder text now serves the settings file: the image written for unit 7 must be
    // found and read back equal to the default.
    EXPECT_TRUE(ReadWholeSettingsFile(PathFromUtf8(folderText), 7, image));
    EXPECT_EQ(image, DefaultSettingsImage());
    EXPECT_NE(MissingSettingsFileText(settings).find("/Настройки"), std::string::npos);
}

} // namespace
} // namespace tl7r
