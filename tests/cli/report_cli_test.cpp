/*
 * Runs the tool's report command on settings images written to a temporary folder and checks the
 * PDF through poppler's pdfinfo and pdftotext. What the PDF should say is computed from the same
 * image bytes with the block catalogue and the field decoder, so no value is kept here by hand.
 * Each image goes from writeAll through runReport to a PDF, and runTool brings that back as text
 * to search. The test of the contents is skipped when a poppler tool is missing; the one for
 * refused requests needs neither.
 */
#include "core/blocks/block_catalogue.h"
#include "core/blocks/config_fields.h"
#include "core/settings/default_settings_image.h"

#include "cli_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>

namespace tl7r {
namespace {

// The stream is a temporary and closes at the end of the statement, so the tool started next sees
// the complete image.
void writeAll(const QString& file, const SettingsImage& image) {
    std::ofstream(file.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
}

// A report of the whole image runs to dozens of pages; under the sanitizers that takes longer
// than the usual run of the tool is given.
test::CliRun runReport(const QString& settingsFile, const QStringList& arguments) {
    QProcess process;
    test::LaunchCli(process, settingsFile, arguments);
    // Three minutes at most. A run that takes longer is killed and waited for, so that no child is
    // left behind, and an empty result is returned.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // The exit code means something only after a normal exit, so a crash is reported as -1 and
    // cannot pass for a status of the tool.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// The output of a poppler tool; nothing when the tool is missing (the caller skips).
std::optional<QString> runTool(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Cuts the block's bytes out of the image by its place in the catalogue and decodes just those. An
// unknown key gives an empty string, so callers must check for that before they search with it.
std::string fieldText(const SettingsImage& image, BlockId id, const std::string& key) {
    const BlockPlace place = PlaceOf(id);
    for (const auto& field : config_fields::Decode(
             id.kind, std::span<const std::uint8_t>(image).subspan(place.offset, place.size))) {
        if (field.key == key) {
            return field.text;
        }
    }
    return {};
}

// The mask keeps the word to four hex digits, so the text is six characters and its end mark and
// fits the buffer: 0x2F becomes "0x002F".
std::string hexWord(unsigned word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", word & 0xFFFFU);
    return text;
}

// The default image with every 97th byte set to the low byte of its own offset: offset 97 gets 97,
// offset 291 gets 291 - 256 = 35. This brings values other than the defaults into the report.
SettingsImage patternedImage() {
    SettingsImage image = DefaultSettingsImage();
    for (std::size_t i = 0; i < image.size(); i += 97) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    return image;
}

class ReportCli : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

TEST_F(ReportCli, ReportOfTheFileShowsEveryBlockWithPageNumbers) {
    // Both tools are looked up first because the value() calls below would throw if runTool found
    // no program.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        GTEST_SKIP() << "pdfinfo or pdftotext (poppler-utils) is not installed";
    }
    const struct {
        const char* name;
        SettingsImage image;
    } cases[] = {{"default", DefaultSettingsImage()}, {"patterned", patternedImage()}};
    // Both rounds use the same file names, so the second replaces the image and the report of the
    // first.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeAll(path("unit.BIN"), each.image);
        const auto made = runReport(path("settings.ini"),
                                    {QStringLiteral("report"), path("unit.BIN"),
                                     QStringLiteral("-o"), path("отчёт.pdf"),
                                     QStringLiteral("--person"), QStringLiteral("Иванов И. И.")});
        ASSERT_EQ(made.status, 0) << made.err;

        const QString info = runTool(QStringLiteral("pdfinfo"), {path("отчёт.pdf")}).value();
        // The page count comes from the PDF itself, and the footers are then checked against it on
        // the first and the last page.
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
        const int count = pages.captured(1).toInt();
        EXPECT_GT(count, 1);

        // With -layout pdftotext keeps a label and its value on one line, which the search for Kd
        // below depends on. The final "-" sends the text to stdout.
        const QString text =
            runTool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path("отчёт.pdf"), QStringLiteral("-")})
                .value();
        const std::string kd = fieldText(each.image, BlockId::Sensor(3), "kd");
        ASSERT_FALSE(kd.empty());
        // The signature is worked out from the relay block's bytes in this image, so the patterned
        // case expects its own number. A report made from a file has nothing to compare it with,
        // hence the wording expected below.
        const std::string relays = hexWord(SignatureOf(
            {BlockKind::Relays, 0}, std::span<const std::uint8_t>(each.image)
                                        .subspan(PlaceOf({BlockKind::Relays, 0}).offset,
                                                 PlaceOf({BlockKind::Relays, 0}).size)));
        for (const std::string& expected :
             {std::string("файл настроек unit.BIN"), std::string("Иванов И. И."),
              std::string("Константы канала 3"), std::string("Градуировочная таблица 8"),
              std::string("Релейные выходы"), "Сигнатура " + relays + ": с файлом не сравнивалась",
              "Страница 1 из " + std::to_string(count),
              "Страница " + std::to_string(count) + " из " + std::to_string(count)}) {
            EXPECT_TRUE(text.contains(QString::fromStdString(expected))) << expected;
        }
        // Channel 3's Kd with its value, on the line that follows the channel's heading.
        const auto channel3 = text.indexOf(QStringLiteral("Константы канала 3"));
        // The value is escaped because its decimal point would otherwise match any character. The
        // line end after it keeps a longer number from passing: 0.5 must not match 0.55.
        const auto kdLine = QRegularExpression(
            QStringLiteral("Kd, Температурная поправка для плотности, кг/м3\\s+") +
            QRegularExpression::escape(QString::fromStdString(kd)) + QStringLiteral("\\n"));
        // The search starts at channel 3's heading and the match must begin before channel 4's, so
        // the same line under another channel does not count.
        const auto found = kdLine.match(text, channel3);
        ASSERT_TRUE(found.hasMatch()) << kd;
        EXPECT_LT(found.capturedStart(), text.indexOf(QStringLiteral("Константы канала 4")));
    }
}

TEST_F(ReportCli, RefusesWhatItCannotReport) {
    const auto missing =
        runReport(path("settings.ini"), {QStringLiteral("report"), path("none.BIN"),
                                         QStringLiteral("-o"), path("out.pdf")});
    EXPECT_EQ(missing.status, 5) << missing.err;
    // A refused request must not leave a file behind that could be taken for a report.
    EXPECT_FALSE(QFile::exists(path("out.pdf")));

    // The image now exists, so the missing -o is the only thing wrong with the next request.
    writeAll(path("unit.BIN"), DefaultSettingsImage());
    const auto noOutput =
        runReport(path("settings.ini"), {QStringLiteral("report"), path("unit.BIN")});
    EXPECT_EQ(noOutput.status, 1) << noOutput.err;
}

} // namespace
} // namespace tl7r

// QProcess is used throughout these tests, so the application object is there before the first of
// them.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
