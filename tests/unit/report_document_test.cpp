/*
 * Checks how report data becomes printable text: header fields turn into label and value pairs, a
 * signature gets its comparison result in words, and table rows are cut or padded to their
 * columns.
 */
#include "core/foundation/report_document.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

TEST(ReportDocument, HeaderLinesKeepPrintOrderAndLeaveOutEmptyValues) {
    ReportHeader header;
    header.unitAddress = "5";
    header.line = "COM3, 9600";
    header.dateTime = "16.12.2026 10:15";
    using Line = std::pair<std::string, std::string>;
    EXPECT_EQ(reportHeaderLines(header), (std::vector<Line>{{"Адрес блока", "5"},
                                                            {"Линия", "COM3, 9600"},
                                                            {"Дата и время", "16.12.2026 10:15"}}));

    // The two fields set last land at indexes 1 and 4: the order comes from the printed layout,
    // not from when a field was filled in.
    header.unitInfo = "ПО 2.04 от 01.03.2019";
    header.person = "Иванов И. И.";
    const auto lines = reportHeaderLines(header);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], (Line{"Блок", "ПО 2.04 от 01.03.2019"}));
    EXPECT_EQ(lines[4], (Line{"Составил", "Иванов И. И."}));
}

TEST(ReportDocument, SignatureLineSaysTheComparisonInWords) {
    const struct {
        BlockMatch match;
        const char* expected;
    } cases[] = {
        {BlockMatch::Matched, "Сигнатура 0x1A2B: совпадает с файлом"},
        {BlockMatch::Differs, "Сигнатура 0x1A2B: не совпадает с файлом"},
        {BlockMatch::NotCompared, "Сигнатура 0x1A2B: с файлом не сравнивалась"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signatureLine({"0x1A2B", c.match}), c.expected);
    }
}

TEST(ReportDocument, RowsAreFittedToTheColumns) {
    ReportTable table;
    table.columns = {{"Параметр"}, {"Значение", ColumnAlign::Right}};
    // With two columns, the one-cell row gains an empty second cell and the three-cell row loses
    // its third.
    table.rows = {{"Kd"}, {"Kt", "0.805", "лишнее"}};
    EXPECT_EQ(cellsOfRow(table, 0), (std::vector<std::string>{"Kd", ""}));
    EXPECT_EQ(cellsOfRow(table, 1), (std::vector<std::string>{"Kt", "0.805"}));
}

} // namespace
} // namespace tl7r
