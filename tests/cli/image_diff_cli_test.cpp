// diff-image and write-image --only-different as a script runs them, against the simulated
// unit, and the backups read-image keeps.
#include "cli_run.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tl7r {
namespace {

using test::CliRun;

// Checked before the test indexes into the bytes it read, since readFile gives an empty array on
// failure.
constexpr qsizetype kImageSize = 28160;
// One byte of channel 3's constants and one of calibration table 5.
constexpr qsizetype kConstantsByte = 11520 + 2 * 128 + 5;
// Tables and channels count from zero in these offsets: table 5 gives 4 * 1408 + 700 = 6332, and
// channel 3 gives 11520 + 2 * 128 + 5 = 11781. The two bytes lie far enough apart to fall into
// different pages.
constexpr qsizetype kTableByte = 4 * 1408 + 700;

class ImageDiffCliTest : public ::testing::Test {
protected:
    // Gives each test its own folder, settings file and simulated unit, so what one test writes to
    // the unit cannot reach the next. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        QFile settings(settingsFile);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\n");
        settings.close();
        // Unpaced: the image crosses in a fraction of a second.
        sim = std::make_unique<test::SimProcess>(QStringList{});
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
        // Nothing here creates "unit settings", so the first read-image has to. The space in the
        // name also checks that such paths pass through whole.
        file = dir.filePath(QStringLiteral("unit settings/KRT1_SETTINGS.BIN"));
    }

    // The connection options go before the command and its own arguments.
    CliRun cli(const QStringList& arguments) const {
        return test::RunCli(settingsFile, QStringList{"--port", sim->portPath(), "--baud", "115200"}
                                              << arguments);
    }

    QByteArray readFile() const {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The assertion leaves only this helper, not the test that called it; the failure is still
    // recorded.
    void writeFile(const QByteArray& bytes) const {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // A folder that does not exist lists as empty, which lets a test ask for backups before any
    // were made.
    QStringList backups() const {
        return QDir(dir.filePath(QStringLiteral("unit settings/backup")))
            .entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString file;
    std::unique_ptr<test::SimProcess> sim;
};

// The steps build on each other: the file starts as a copy of the unit, is changed, is written
// back, and is then replaced by a fresh read. Each diff relies on the state the step before it
// left.
TEST_F(ImageDiffCliTest, DiffNamesTheChangedRegionsAndOnlyTheirPagesAreWritten) {
    ASSERT_EQ(cli({"read-image", file}).status, 0);
    EXPECT_TRUE(backups().isEmpty()) << "there was no file to keep";
    CliRun run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    QByteArray image = readFile();
    ASSERT_EQ(image.size(), kImageSize);
    // Flipping a bit changes the byte whatever value the unit held, so the difference is certain.
    image[kConstantsByte] = static_cast<char>(image[kConstantsByte] ^ 0x01);
    image[kTableByte] = static_cast<char>(image[kTableByte] ^ 0x80);
    writeFile(image);
    run = cli({"diff-image", file});
    // Status 4 means the two differ, apart from status 0 for equal. The regions come in the order
    // of their offsets, table at 6332 before constants at 11781, although the constants were
    // changed first.
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.out, "Градуировочная таблица 5: 1 байт\nКонстанты канала 3: 1 байт\n");

    run = cli({"write-image", "--only-different", file});
    EXPECT_EQ(run.status, 0) << run.err;
    // Two changed bytes in two separate pages make two writes; the rest of the image is left
    // alone.
    EXPECT_NE(run.out.find("pages written: 2\n"), std::string::npos) << run.out;
    run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(cli({"compare-image", file}).status, 0);
    // Unit and file now agree, so the same command finds nothing to write.
    run = cli({"write-image", "--only-different", file});
    EXPECT_NE(run.out.find("pages written: 0\n"), std::string::npos) << run.out;

    // A second read keeps the file it replaces.
    ASSERT_EQ(cli({"read-image", file}).status, 0);
    // The first read had no file to replace, so only this second one leaves a backup.
    ASSERT_EQ(backups().size(), 1) << backups().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(backups().front().startsWith(QStringLiteral("KRT1_SETTINGS.")));
    QFile kept(dir.filePath(QStringLiteral("unit settings/backup/")) + backups().front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The backup must hold the edited bytes, because that is what the file contained just before
    // the second read.
    EXPECT_EQ(kept.readAll(), image);
}

TEST_F(ImageDiffCliTest, AMissingFileCostsNoTimeOnTheLine) {
    // Both commands compare the file with the unit, so both must look for the file before they
    // start on the line.
    for (const char* command : {"diff-image", "write-image"}) {
        QStringList arguments{QString::fromLatin1(command)};
        if (std::string(command) == "write-image") {
            arguments << QStringLiteral("--only-different");
        }
        const CliRun run = cli(arguments << dir.filePath(QStringLiteral("none.bin")));
        EXPECT_EQ(run.status, 5) << command << ": " << run.err;
        EXPECT_NE(run.err.find("no settings file"), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tl7r

// InitGoogleTest removes the flags it knows from argc and argv, so both go in by address.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
