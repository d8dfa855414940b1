/*
 * Renders a made-up two-section report to a PDF in a temporary folder and reads it back through
 * the poppler command-line tools, checking page count, paper size, text, column alignment and font
 * embedding. The fixture writes the PDF anew before each of its tests, and the test bodies compare
 * what the tools print with what the writer returned. Where a tool is not installed the body is
 * skipped, but the writing itself has still been checked by then. The last test stands outside the
 * fixture and covers a path whose folders do not exist.
 */
#include "app/platform/report_pdf.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tl7r::app {
namespace {

// The first test leans on this length: it expects at least three pages and builds the text of the
// last row from it.
constexpr int kLongTableRows = 160;

// Two blocks as the field model will give them: a short table of constants and a calibration
// table long enough to run over several pages.
ReportDocument syntheticReport() {
    ReportDocument document;
    document.title = "Отчёт о настройке блока КРТ";
    document.header = {"5", "ПО 2.04 от 01.03.2019", "COM3, 9600", "16.12.2026 10:15",
                       "Иванов И. И."};

    ReportSection constants;
    constants.caption = "Константы канала 3";
    constants.table.columns = {{"Параметр"}, {"Значение", ColumnAlign::Right}};
    // The two values are 5 and 9 characters wide and share a right-aligned column, which is what
    // the alignment test measures.
    constants.table.rows = {{"Kd, Температурная поправка для плотности, кг/м3", "0.805"},
                            {"Диапазон", "12345.678"}};
    // One section matches and the other differs, so both wordings of the signature line turn up in
    // the text.
    constants.signature = BlockSignature{"0x1A2B", BlockMatch::Matched};
    document.sections.push_back(constants);

    ReportSection calibration;
    calibration.caption = "Градуировочная таблица 2";
    calibration.table.columns = {{"Строка", ColumnAlign::Right},
                                 {"Уровень, мм", ColumnAlign::Right},
                                 {"Объём, л", ColumnAlign::Right}};
    // Level and volume are the row number times 10 and times 23, so a test can work out any row
    // again: row 160 reads 160, 1600, 3680.
    for (int row = 1; row <= kLongTableRows; ++row) {
        calibration.table.rows.push_back(
            {std::to_string(row), std::to_string(row * 10), std::to_string(row * 23)});
    }
    calibration.signature = BlockSignature{"0x00FF", BlockMatch::Differs};
    document.sections.push_back(calibration);
    return document;
}

// Runs a poppler tool on a file; empty when the tool is missing (the caller skips).
struct ToolRun {
    // Tells a tool that is not installed from one that ran and printed nothing.
    bool found = false;
    QString output;
};

ToolRun runTool(const QString& tool, QStringList arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // Waiting here also drives the process, so no running event loop is needed; the limit is 30
    // seconds.
    process.waitForFinished(30000);
    return {true, QString::fromUtf8(process.readAllStandardOutput())};
}

class ReportPdfTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read a PDF
    // that was not written.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The Cyrillic name takes a non-ASCII path through both the writer and the tools.
        path_ = dir_.filePath(QStringLiteral("отчёт.pdf"));
        result_ = writeReportPdf(syntheticReport(), path_);
        ASSERT_TRUE(result_.ok) << result_.error.toStdString();
    }

    // Removes the folder and the PDF with it when the fixture goes, so each test has a file of its
    // own.
    QTemporaryDir dir_;
    QString path_;
    PdfWriteResult result_;
};

TEST_F(ReportPdfTest, LongTableRunsOverPagesWithItsHeaderAndPageNumbers) {
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {path_});
    // With -layout the text keeps its place on the line, and the lone dash sends it to standard
    // output instead of a file.
    const ToolRun text = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), path_, QStringLiteral("-")});
    if (!info.found || !text.found) {
        GTEST_SKIP() << "pdfinfo or pdftotext (poppler-utils) is not installed";
    }
    EXPECT_GE(result_.pages, 3);
    EXPECT_TRUE(info.output.contains(QStringLiteral("(A4)"))) << info.output.toStdString();
    // The newline closes the number in the pattern, so a count of 4 is not satisfied by a line
    // saying 40.
    EXPECT_TRUE(info.output.contains(
        QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(result_.pages))))
        << info.output.toStdString();

    // pdftotext ends each page with a form feed, so the last one leaves an empty piece behind it,
    // which must not count as a page.
    const QStringList pages = text.output.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), result_.pages);
    for (int page = 0; page < pages.size(); ++page) {
        EXPECT_TRUE(pages[page].contains(
            QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages.size())))
            << "page " << page + 1;
        // Every page the calibration table reaches repeats its column headers.
        if (page > 0) {
            EXPECT_TRUE(pages[page].contains(QStringLiteral("Объём, л"))) << "page " << page + 1;
        }
    }
    const QString& all = text.output;
    for (const char* expected :
         {"Отчёт о настройке блока КРТ", "Адрес блока:", "Составил:", "Иванов И. И.",
          "Константы канала 3", "Kd, Температурная поправка для плотности, кг/м3", "0.805",
          "Градуировочная таблица 2", "Сигнатура 0x1A2B: совпадает с файлом",
          "Сигнатура 0x00FF: не совпадает с файлом"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected;
    }
    // The last row made it, whole.
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("\\b%1\\s+%2\\s+%3\\b")
                                                    .arg(kLongTableRows)
                                                    .arg(kLongTableRows * 10)
                                                    .arg(kLongTableRows * 23))));
}

TEST_F(ReportPdfTest, NumbersAreRightAligned) {
    const ToolRun text = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), path_, QStringLiteral("-")});
    if (!text.found) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // Numbers of different widths end in one column.
    const auto endOf = [&](const QString& number) -> qsizetype {
        for (const QString& line : text.output.split(QLatin1Char('\n'))) {
            // The match begins at the whitespace before the number, hence the extra 1: found at
            // 40, "0.805" ends at 40 + 1 + 5 = 46. Only whitespace may follow up to the end of the
            // line, so the number has to be the last thing on it.
            const auto at = line.indexOf(QRegularExpression(QStringLiteral("\\s") +
                                                            QRegularExpression::escape(number) +
                                                            QStringLiteral("\\s*$")));
            if (at >= 0) {
                return at + 1 + number.size();
            }
        }
        return -1;
    };
    const qsizetype shortEnd = endOf(QStringLiteral("0.805"));
    const qsizetype longEnd = endOf(QStringLiteral("12345.678"));
    // If neither number were found, both ends would be -1 and would pass as aligned. If only the
    // long one is missing, the difference below is already more than 1.
    ASSERT_GT(shortEnd, 0);
    // Text output places characters on a whole-column grid, so a difference of one column can come
    // from rounding.
    EXPECT_LE(std::abs(shortEnd - longEnd), 1) << text.output.toStdString();
}

TEST_F(ReportPdfTest, CyrillicFontsAreEmbedded) {
    const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {path_});
    if (!fonts.found) {
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    }
    // name, type, encoding, emb, sub, uni, object, generation: emb is the fifth from the end.
    const QStringList lines = fonts.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the column names and a row of dashes, so more than two lines means
    // that at least one font is listed.
    ASSERT_GT(lines.size(), 2) << fonts.output.toStdString();
    for (int line = 2; line < lines.size(); ++line) {
        const QStringList columns = lines[line].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5);
        // Counted from the end because the type may itself contain a space, as in "CID TrueType",
        // and would shift a count from the start.
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << lines[line].toStdString();
    }
}

TEST(ReportPdf, UnwritablePathIsRefusedWithItsName) {
    QTemporaryDir dir;
    // QTemporaryDir makes only its own folder; the three nested ones are absent, so the file
    // cannot be created. The error has to begin with the full path, and no pages are reported.
    const QString path = dir.filePath(QStringLiteral("нет/такой/папки/отчёт.pdf"));
    const PdfWriteResult result = writeReportPdf(syntheticReport(), path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.pages, 0);
    EXPECT_TRUE(result.error.startsWith(path)) << result.error.toStdString();
}

} // namespace
} // namespace tl7r::app
