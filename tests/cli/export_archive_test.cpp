// tl7r-cli export-archive as a script runs it, on an archive folder prepared by the test.
#include "core/measure/archive_day.h"
#include "core/measure/live_measurements.h"

#include "cli_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace tl7r {
namespace {

using test::CliRun;

// The exact bytes a day's export must have: fields that hold a comma are quoted, the archive's
// decimal commas come out as points, and the date and time join into one field, so "08:05:09"
// becomes "2026-03-05T08:05:09". A "-" in a measured column turns into an empty field, as in the
// second row's density, while a "-" in the alarm column stays.
const std::string kExpectedCsv =
    "Время,Имя канала,\"Влажность, %\",\"Плотность, кг/м3\",\"Т1, град С\",\"Т2, град С\","
    "Период,CS1,CS2,Сигнализация,Адрес датчика\r\n"
    "2026-03-05T08:05:09,Канал 3,12.34,876.5,-5.2,21.5,256,123.4,5,Максимум,7\r\n"
    "2026-03-05T08:05:10,Канал 3,12.5,,-5.1,21.5,256,123.4,5,-,7\r\n";

class ExportArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dataFolder = dir.filePath(QStringLiteral("Данные")).toStdString();
        // The channel argument counts from zero: 2 here is the channel the command line calls 3.
        const auto file = ArchiveDayFile(dataFolder, {2026, 3, 5}, 2);
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the whole day is on disk
        // before the tool starts. The bare "\r\n" puts an empty line between the two records, and
        // the expected CSV has no row for it.
        std::ofstream(file, std::ios::binary)
            << ArchiveLine(MeasurementHeaders())
            << ArchiveLine({"Канал 3", "08:05:09", "12,34", "876,5", "-5,2", "21,5", "256", "123,4",
                            "5", "Максимум", "7"})
            << "\r\n"
            << ArchiveLine({"Канал 3", "08:05:10", "12,5", "-", "-5,1", "21,5", "256", "123,4", "5",
                            "-", "7"});
        settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        QFile settings(settingsFile);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The folder name goes in as raw UTF-8, Cyrillic letters included, so the tool has to read
        // the saved path back in that encoding.
        settings.write("[General]\nDataPath=" + QByteArray::fromStdString(dataFolder) + "\n");
    }

    // No port is passed on the command line here, so these runs have to work from the archive
    // folder alone.
    CliRun cli(const QStringList& arguments) const { return test::RunCli(settingsFile, arguments); }

    QTemporaryDir dir;
    std::string dataFolder;
    QString settingsFile;
};

TEST_F(ExportArchiveTest, DayOfAChannelGoesToStdoutOrAFileWithoutAPort) {
    const CliRun toStdout = cli({"export-archive", "--date", "2026-03-05", "--channel", "3"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, kExpectedCsv);

    // The folder given beats the saved one.
    std::filesystem::rename(dataFolder, dir.filePath(QStringLiteral("moved")).toStdString());
    const QString target = dir.filePath(QStringLiteral("день.csv"));
    // After the rename the saved DataPath names a folder that is gone, so only --data-path can
    // lead to the records. The options also come in another order than above, with the output file
    // as the one positional argument.
    const CliRun toFile = cli({"export-archive", "--channel", "3", "--date", "2026-03-05",
                               "--data-path", dir.filePath(QStringLiteral("moved")), target});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), kExpectedCsv);
}

TEST_F(ExportArchiveTest, ExcelRuWritesTheFormForRussianRegionalSettings) {
    const CliRun run =
        cli({"export-archive", "--excel-ru", "--date", "2026-03-05", "--channel", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    // This form starts with a UTF-8 byte order mark and separates by semicolons, so decimal commas
    // stay and names such as "Влажность, %" need no quotes. The missing density is still an empty
    // field. The last hex escape ends where it should because the Cyrillic letter after it is no
    // hex digit.
    EXPECT_EQ(run.out,
              "\xEF\xBB\xBFВремя;Имя канала;Влажность, %;Плотность, кг/м3;Т1, град С;"
              "Т2, град С;Период;CS1;CS2;Сигнализация;Адрес датчика\r\n"
              "2026-03-05T08:05:09;Канал 3;12,34;876,5;-5,2;21,5;256;123,4;5;Максимум;7\r\n"
              "2026-03-05T08:05:10;Канал 3;12,5;;-5,1;21,5;256;123,4;5;-;7\r\n");
}

TEST_F(ExportArchiveTest, WrongRequestsEndWithTheirExitStatus) {
    // Status 5 goes with well-formed requests that cannot be met: a day or channel without a file,
    // or a target in a folder that does not exist. Status 1 goes with arguments that are refused:
    // another date format, channel 9, no channel, two output files.
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{"export-archive", "--date", "2026-03-06", "--channel", "3"}, 5},
        {{"export-archive", "--date", "2026-03-05", "--channel", "4"}, 5},
        {{"export-archive", "--date", "2026-03-05", "--channel", "3",
          dir.filePath(QStringLiteral("no/such/folder/x.csv"))},
         5},
        {{"export-archive", "--date", "05.03.2026", "--channel", "3"}, 1},
        {{"export-archive", "--date", "2026-03-05", "--channel", "9"}, 1},
        {{"export-archive", "--date", "2026-03-05"}, 1},
        {{"export-archive", "--date", "2026-03-05", "--channel", "3", "a.csv", "b.csv"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A script that redirects stdout must not take a failed run for data, so the reason goes
        // to stderr alone.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

// A pipe where a day's file belongs would hold the reader until someone writes to it.
TEST_F(ExportArchiveTest, ADayFileThatIsAPipeIsRefusedNotWaitedOn) {
    // Index 0 is channel 1, and the date differs from the fixture's, so the pipe takes the place
    // of no regular file.
    const auto file = ArchiveDayFile(dataFolder, {2026, 3, 7}, 0);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const CliRun run = cli({"export-archive", "--date", "2026-03-07", "--channel", "1"});
    // A refused pipe ends with the same status as a missing day. A run that waited for a writer
    // would not reach that status, which is what the streamed text points to.
    EXPECT_EQ(run.status, 5) << "killed after its time: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(Utf8OfPath(file) + " is not a regular file"), std::string::npos)
        << run.err;
}

} // namespace
} // namespace tl7r

// The application object is made before the tests and outlives them, so it exists for the Qt code
// they run.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
