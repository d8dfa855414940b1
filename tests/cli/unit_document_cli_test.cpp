// dump, load, diff and report with the simulated unit as the source or the target of the
// document, as a script runs them.
#include "cli_run.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tl7r {
namespace {

using test::CliRun;

// A file that cannot be opened reads as an empty string.
std::string readAll(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written and closed within the statement, so a command started next reads all of it.
void writeAll(const QString& file, const std::string& bytes) {
    std::ofstream(file.toStdString(), std::ios::binary) << bytes;
}

// The document with the line "key = ..." that first follows `section` set to "key = value".
std::string withValue(std::string document, const std::string& section, const std::string& key,
                      const std::string& value) {
    // The line breaks and brackets around the name make the whole heading match, so "sensor.1"
    // does not stop at "sensor.10".
    const auto start = document.find("\n[" + section + "]\n");
    EXPECT_NE(start, std::string::npos) << section;
    // The line break before the key and the " = " after it rule out longer keys that contain it.
    // The search does not stop at the next heading, so the key must be one the section has.
    const auto at = document.find('\n' + key + " = ", start);
    EXPECT_NE(at, std::string::npos) << key;
    // The position found is that of the line break before the key. With that at 100 and the next
    // line break at 110, the nine characters from 101 to 109 are replaced and both breaks stay.
    document.replace(at + 1, document.find('\n', at + 1) - at - 1, key + " = " + value);
    return document;
}

// Row `row` (from 1) of the table in `section` replaced by `cells`.
std::string withRow(std::string document, const std::string& section, int row,
                    const std::string& cells) {
    auto at = document.find("\n[" + section + "]\n");
    // If the heading was not found, this search starts past the end and fails too, so the one
    // check below covers both.
    at = document.find("\nrows = [\n", at);
    EXPECT_NE(at, std::string::npos) << section;
    // Moves from the line break before "rows = [" to the one after it, which is the break just
    // before row 1.
    at = document.find('\n', at + 1);
    // Each pass goes down one row, so row 17 takes 16 passes and row 1 none.
    for (int i = 1; i < row; ++i) {
        at = document.find('\n', at + 1);
    }
    const auto end = document.find('\n', at + 1);
    // The new row brings its own indent and closing comma; callers pass only the cells, brackets
    // included.
    document.replace(at + 1, end - at - 1, "    " + cells + ",");
    return document;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Each test gets a fresh simulated unit and folder, so blocks loaded into one unit are not seen by
// the next test.
class UnitDocumentCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = path("settings.ini");
        // The folder named here is not created, so at first the tool has no settings file to set
        // against the unit.
        writeAll(settingsFile, "[General]\nSettingsPath=" + path("settings").toStdString() + "\n");
        // Unpaced: the image crosses in a fraction of a second.
        sim = std::make_unique<test::SimProcess>(QStringList{});
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    CliRun cli(const QStringList& arguments, int waitMs = 20000) const {
        QStringList all{"--port", sim->portPath(), "--baud", "115200"};
        all << arguments;
        // Up to 20000 the value is not passed on and RunCli's own limit holds; only a larger one
        // takes the path below, where it is the real limit.
        if (waitMs <= 20000) {
            return test::RunCli(settingsFile, all);
        }
        // A report of the whole image under the sanitizers takes longer than other runs.
        QProcess process;
        test::LaunchCli(process, settingsFile, all);
        if (!process.waitForFinished(waitMs)) {
            // The second wait lets the killed child end before its QProcess is destroyed.
            process.kill();
            process.waitForFinished();
            return {};
        }
        // A crash gives -1, since the exit code is valid only after a normal exit.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    // The unit's image as read-image keeps it, and its document.
    std::string unitDocument() {
        // Leaves unit.BIN in the folder, and several tests use that file afterwards. The checks
        // are EXPECT because the fatal kind cannot be used in a function that returns a value.
        const CliRun read = cli({"read-image", path("unit.BIN")});
        EXPECT_EQ(read.status, 0) << read.err;
        const CliRun dumped = cli({"dump", path("unit.BIN")});
        EXPECT_EQ(dumped.status, 0) << dumped.err;
        return dumped.out;
    }

    QTemporaryDir dir;
    QString settingsFile;
    std::unique_ptr<test::SimProcess> sim;
};

TEST_F(UnitDocumentCli, TheUnitDumpsAsItsImageFileDoesAndDiffsEqualToIt) {
    const std::string document = unitDocument();
    ASSERT_FALSE(document.empty());
    CliRun run = cli({"dump", "--from-unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compared as whole texts, so the way the image was obtained may leave no trace in the
    // document.
    EXPECT_EQ(run.out, document);
    run = cli({"dump", "--from-unit", "-o", path("unit.toml")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readAll(path("unit.toml")), document);
    // Not a terminal: no bar.
    EXPECT_EQ(run.err, "");

    // The word "unit" is tried on either side, once against an image and once against a document.
    for (const QStringList& pair :
         {QStringList{"unit", path("unit.BIN")}, QStringList{path("unit.toml"), "unit"}}) {
        run = cli(QStringList{"diff"} << pair);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(UnitDocumentCli, LoadToTheUnitWritesOnlyTheBlocksThatDiffer) {
    std::string document = unitDocument();
    // One constant and one table row are changed, in two different blocks, so both the diff and
    // the load have exactly two things to report.
    document = withValue(document, "sensor.3", "kd", "0.5");
    document = withRow(document, "table.2", 17, "[1520, 3460]");
    writeAll(path("changed.toml"), document);

    CliRun run = cli({"diff", "unit", path("changed.toml")});
    EXPECT_EQ(run.status, 4) << run.err;
    // The output has one line for each difference, so counting line breaks counts the differences.
    EXPECT_EQ(count(run.out, "\n"), 2U) << run.out;
    EXPECT_NE(run.out.find("Константы канала 3 / Kd: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Градуировочная таблица 2, строка 17: "), std::string::npos) << run.out;
    // The text after the arrow is the value from the second operand, here the changed document.
    EXPECT_NE(run.out.find(" → 1520 мм 3460"), std::string::npos) << run.out;

    run = cli({"load", path("changed.toml"), "--to-unit"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The colon before and the comma after keep this from matching the blocks left alone, whose
    // lines end in "не записан".
    EXPECT_EQ(count(run.out, ": записан, "), 2U) << run.out;
    EXPECT_NE(run.out.find("sensor 3: записан, сигнатура совпадает\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("table 2: записан, сигнатура совпадает\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("common: совпадает, не записан\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sensor 2: совпадает, не записан\n"), std::string::npos) << run.out;

    // Reading the unit again shows that the values arrived, apart from what load itself reported.
    run = cli({"diff", "unit", path("changed.toml")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    run = cli({"load", path("changed.toml"), "--to-unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Loading the same document again writes no block, because all of them already match.
    EXPECT_EQ(count(run.out, ": записан, "), 0U) << run.out;
}

TEST_F(UnitDocumentCli, TheUnitsReportSaysWhichBlockDiffersFromItsSettingsFile) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const CliRun info = cli({"info"});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto identifierAt = info.out.find("identifier: ");
    ASSERT_NE(identifierAt, std::string::npos) << info.out;
    // Takes the rest of the line after the label; 12 is the length of "identifier: " with its
    // space.
    const std::string identifier =
        info.out.substr(identifierAt + 12, info.out.find('\n', identifierAt) - identifierAt - 12);

    // The settings file of address 1 differs from the unit in channel 3's constants.
    const std::string document = withValue(unitDocument(), "sensor.3", "kd", "0.5");
    writeAll(path("changed.toml"), document);
    // This is the folder SettingsPath names, and the report looks there for the file of the unit's
    // address.
    ASSERT_TRUE(QDir().mkpath(path("settings")));
    const CliRun loaded =
        cli({"load", path("changed.toml"), "-o", path("settings/KRT1_SETTINGS.BIN")});
    ASSERT_EQ(loaded.status, 0) << loaded.err;

    // The long limit sends this run past RunCli, because the whole image has to be laid out.
    const CliRun made = cli({"report", "--from-unit", "-o", path("report.pdf"), "--person",
                             QStringLiteral("Иванов И. И.")},
                            180000);
    ASSERT_EQ(made.status, 0) << made.err;
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
               {path("report.pdf"), QStringLiteral("-")});
    tool.waitForFinished(60000);
    const std::string text = QString::fromUtf8(tool.readAllStandardOutput()).toStdString();
    EXPECT_NE(text.find(identifier), std::string::npos) << identifier;
    EXPECT_NE(text.find("Иванов И. И."), std::string::npos);
    EXPECT_NE(text.find(sim->portPath().toStdString() + ", 115200 бит/с"), std::string::npos);
    // Just one block may be reported as different, the one whose constant was changed.
    EXPECT_EQ(count(text, "не совпадает с файлом"), 1U) << text;
    // The shorter phrase is also part of "не совпадает с файлом", so the differing block counts
    // once here. More than one means that at least one block is reported as matching.
    EXPECT_GT(count(text, "совпадает с файлом"), 1U);
    // The mismatch must stand between the headings of channels 3 and 4, which ties it to the right
    // block.
    const auto differs = text.find("не совпадает с файлом");
    EXPECT_LT(text.find("Константы канала 3"), differs);
    EXPECT_GT(text.find("Константы канала 4"), differs);

    // With no settings file for the address the blocks are not said to match or differ.
    ASSERT_TRUE(QFile::remove(path("settings/KRT1_SETTINGS.BIN")));
    const CliRun alone = cli({"report", "--from-unit", "-o", path("alone.pdf")}, 180000);
    ASSERT_EQ(alone.status, 0) << alone.err;
    // A missing settings file does not fail the report: the status stays 0 and stderr carries the
    // notice.
    EXPECT_NE(alone.err.find("no settings file"), std::string::npos) << alone.err;
    // The same process object can be started again because its first run has ended.
    tool.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
               {path("alone.pdf"), QStringLiteral("-")});
    tool.waitForFinished(60000);
    const std::string aloneText = QString::fromUtf8(tool.readAllStandardOutput()).toStdString();
    // No hits for the shorter phrase rules out both verdicts, since the negative one contains it.
    EXPECT_EQ(count(aloneText, "совпадает с файлом"), 0U);
    EXPECT_GT(count(aloneText, "с файлом не сравнивалась"), 1U);
}

TEST_F(UnitDocumentCli, UsageErrorsAndBadDocumentsTouchNoPort) {
    // The document and unit.BIN are fetched over the real port first; only the cases below run
    // without one.
    const std::string document = unitDocument();
    writeAll(path("bad.toml"), withValue(document, "sensor.1", "kd", "66"));
    // The order of the checks shows in bad.toml: with both --to-unit and -o the request is refused
    // with 1 before the document matters, and with --to-unit alone the bad value gives 5. The
    // final case needs no unit and succeeds although the port does not exist.
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{"dump", "--from-unit", path("unit.BIN")}, 1},
        {{"load", path("bad.toml"), "--to-unit", "-o", path("x.BIN")}, 1},
        {{"load", path("bad.toml"), "--to-unit"}, 5},
        {{"report", "--from-unit", path("unit.BIN"), "-o", path("x.pdf")}, 1},
        {{"report", "--from-unit"}, 1},
        {{"diff", "unit"}, 1},
        {{"diff", "unit", path("missing.BIN")}, 5},
        {{"dump", path("unit.BIN")}, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(QLatin1Char(' ')).toStdString());
        // Calls RunCli directly because the cli helper would put in the simulator's working port.
        const CliRun run = test::RunCli(
            settingsFile,
            QStringList{"--port", path("no-such-port"), "--baud", "115200"} << each.arguments);
        EXPECT_EQ(run.status, each.status) << run.err;
    }
}

} // namespace
} // namespace tl7r

// Made before the tests run, as they start the tool and pdftotext through QProcess.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
