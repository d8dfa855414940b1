// The block commands of tl7r-cli against the simulated unit.
#include "sim_process.h"

#include "core/settings/default_settings_image.h"

#include "cli_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::CliRun;

constexpr qsizetype imageSize = 28160;
constexpr qsizetype sensor3At = 11520 + 2 * 128;
constexpr qsizetype table2At = 1408;
constexpr qsizetype extended5At = 15872 + 4 * 1408;
constexpr qsizetype errors3At = 27136 + 2 * 128;
constexpr qsizetype relaysAt = 11264;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray defaultImage() {
    const SettingsImage image = DefaultSettingsImage();
    return QByteArray(reinterpret_cast<const char*>(image.data()), imageSize);
}

class BlockCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        folder = dir.filePath(QStringLiteral("unit settings"));
        QFile ini(settingsFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[General]\nSettingsPath=" + folder + "\n").toUtf8());
        unitFile = folder + QStringLiteral("/KRT1_SETTINGS.BIN");
    }

    void startSim(QStringList arguments = {}) {
        arguments << QStringLiteral("--baud") << QStringLiteral("115200");
        sim = std::make_unique<test::SimProcess>(arguments);
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    }

    CliRun cli(const QStringList& arguments) const {
        return test::RunCli(settingsFile,
                            QStringList{QStringLiteral("--port"), sim->portPath(),
                                        QStringLiteral("--baud"), QStringLiteral("115200")}
                                << arguments);
    }

    static bool has(const CliRun& run, const std::string& line) {
        return run.out.find(line + "\n") != std::string::npos;
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString folder;
    QString unitFile;
    std::unique_ptr<test::SimProcess> sim;
};

TEST_F(BlockCommandsTest, VerifyComparesEveryBlockAndNamesTheOneThatDiffers) {
    startSim();
    CliRun run = cli({"verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(unitFile), defaultImage()) << "a missing file is made the default one";
    EXPECT_TRUE(has(run, "common: совпадает")) << run.out;
    for (int channel = 1; channel <= 8; ++channel) {
        EXPECT_TRUE(has(run, "sensor " + std::to_string(channel) + ": совпадает")) << run.out;
    }
    for (const char* paged : {"table 1", "table 8", "extended 1", "extended 8"}) {
        EXPECT_TRUE(has(run, std::string(paged) + ": совпадает")) << run.out;
    }
    for (const char* other : {"errors 1", "errors 8", "relays"}) {
        EXPECT_TRUE(has(run, std::string(other) + ": совпадает")) << run.out;
    }
    EXPECT_EQ(QString::fromStdString(run.out).count(QLatin1Char('\n')), 34);

    QByteArray image = defaultImage();
    image[sensor3At + 5] = static_cast<char>(image[sensor3At + 5] + 1);
    const QString changed = dir.filePath(QStringLiteral("changed.bin"));
    writeFile(changed, image);
    run = cli({"verify", changed});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(has(run, "sensor 3: не совпадает")) << run.out;
    EXPECT_TRUE(has(run, "sensor 2: совпадает")) << run.out;
    EXPECT_TRUE(has(run, "common: совпадает")) << run.out;
}

TEST_F(BlockCommandsTest, WrittenBlocksReadBackIntoTheirPlaceOnly) {
    startSim();
    QByteArray image = defaultImage();
    image[sensor3At] = 0x2A;      // sensor address 42
    image[sensor3At + 21] = 0x00; // minimum set point 7
    image[sensor3At + 22] = 0x07;
    image[11392] = 0x15; // active mode, calendar, density
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, image);
    for (const QStringList& block : {QStringList{"sensor", "3"}, QStringList{"common"}}) {
        const CliRun run = cli(QStringList{"write-block"} << block << source);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(
            has(run, block.join(QLatin1Char(' ')).toStdString() + ": записан, сигнатура совпадает"))
            << run.out;
    }

    // Read into a file whose other bytes are nothing like the unit's: only the block changes.
    const QByteArray other(imageSize, '\x5A');
    const QString target = dir.filePath(QStringLiteral("target.bin"));
    writeFile(target, other);
    CliRun run = cli({"read-block", "sensor", "3", target});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run, "sensor 3: прочитан")) << run.out;
    QByteArray expected = other;
    expected.replace(sensor3At, 128, image.mid(sensor3At, 128));
    EXPECT_EQ(readFile(target), expected);

    run = cli({"read-block", "common"});
    EXPECT_EQ(run.status, 0) << run.err;
    expected = defaultImage();
    expected.replace(11392, 128, image.mid(11392, 128));
    EXPECT_EQ(readFile(unitFile), expected);
    run = cli({"verify", source});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

TEST_F(BlockCommandsTest, TablesErrorTablesAndRelaysGoThereAndBackAndVerify) {
    startSim();
    QByteArray image = defaultImage();
    for (qsizetype i = 0; i < 1408; ++i) {
        image[table2At + i] = static_cast<char>(i * 7);
        image[extended5At + i] = static_cast<char>(i * 3 + 1);
    }
    const QByteArray errors = QByteArray::fromHex("02F6009619"
                                                  "0005");
    image.replace(errors3At, errors.size(), errors);
    const QByteArray relays = QByteArray::fromHex("9533470580992211");
    image.replace(relaysAt, relays.size(), relays);
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, image);
    const std::vector<QStringList> blocks{
        {"table", "2"}, {"extended", "5"}, {"errors", "3"}, {"relays"}};
    for (const QStringList& block : blocks) {
        const CliRun run = cli(QStringList{"write-block"} << block << source);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(
            has(run, block.join(QLatin1Char(' ')).toStdString() + ": записан, сигнатура совпадает"))
            << run.out;
    }
    CliRun run = cli({"verify", source});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // Read into a file of other bytes: each block lands in its place and nowhere else.
    const QByteArray other(imageSize, '\x5A');
    const QString target = dir.filePath(QStringLiteral("target.bin"));
    writeFile(target, other);
    for (const QStringList& block : blocks) {
        run = cli(QStringList{"read-block"} << block << target);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run, block.join(QLatin1Char(' ')).toStdString() + ": прочитан")) << run.out;
    }
    QByteArray expected = other;
    expected.replace(table2At, 1408, image.mid(table2At, 1408));
    expected.replace(extended5At, 1408, image.mid(extended5At, 1408));
    expected.replace(errors3At, 128, image.mid(errors3At, 128));
    expected.replace(relaysAt, 128, image.mid(relaysAt, 128));
    EXPECT_EQ(readFile(target), expected);
}

// An erased error table in the unit and in a file: verify calls them the same and an emptied
// one different, a read keeps the erased bytes so the image comparison finds nothing, and
// write-block sends nothing the unit would refuse.
TEST_F(BlockCommandsTest, AnErrorTableNeverWrittenIsTakenAsTheUnitHoldsIt) {
    QByteArray image = defaultImage();
    image.replace(errors3At, 128, QByteArray(128, '\xFF'));
    const QString unitImage = dir.filePath(QStringLiteral("unit.bin"));
    writeFile(unitImage, image);
    startSim({QStringLiteral("--image"), unitImage});

    CliRun run = cli({"verify", unitImage});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(has(run, "errors 3: совпадает")) << run.out;

    QByteArray emptied = image;
    emptied[errors3At] = 0;
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    writeFile(file, emptied);
    run = cli({"verify", file});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(has(run, "errors 3: не совпадает")) << run.out;
    run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.out, "Инструментальные погрешности канала 3: 1 байт\n");

    run = cli({"read-block", "errors", "3", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(file), image) << "stored as the unit holds it";
    run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    run = cli({"write-block", "errors", "3", file});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("errors 3 in " + file.toStdString() +
                           " was never written (row count 255); the unit takes tables of 0 to "
                           "42 rows, nothing was sent"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(file), image);
}

TEST_F(BlockCommandsTest, ATableReadWritesTheFileOnlyWhenEveryPageCameWhole) {
    struct Case {
        const char* fault;
        int status;
        std::string says;
    };
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    const std::vector<Case> cases{
        {"wrong-table-page:5", 3, "wrong answer to CMD60 (table 2, page 5)"},
        {"short-table-page:4", 4, "answer to CMD60 (table 2, page 4) too short"},
        {"drop-command:60", 3, "no answer to CMD60 (table 2, page 1) after 2 tries"},
        {"error-answer:60", 4, "unit refused CMD60 (table 2, page 1)"},
    };
    for (const Case& c : cases) {
        startSim({QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        writeFile(file, QByteArray(imageSize, '\x5A'));
        const CliRun run =
            cli({"--timeout", "200", "--retries", "1", "read-block", "table", "2", file});
        EXPECT_EQ(run.status, c.status) << c.fault << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
        EXPECT_EQ(readFile(file), QByteArray(imageSize, '\x5A')) << c.fault;
    }
    // A page lost once is asked again.
    startSim({QStringLiteral("--fault"), QStringLiteral("drop-table-page:6")});
    writeFile(file, defaultImage());
    const CliRun run =
        cli({"--timeout", "200", "--retries", "1", "write-block", "table", "2", file});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(BlockCommandsTest, TheClockIsReadAndSetFromThisComputer) {
    startSim();
    const QRegularExpression stamp(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\n$"));
    for (const char* command : {"clock", "sync-clock"}) {
        const CliRun run = cli({command});
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        const auto match = stamp.match(QString::fromStdString(run.out));
        ASSERT_TRUE(match.hasMatch()) << command << ": " << run.out;
        const QDateTime shown =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_LT(std::abs(shown.secsTo(QDateTime::currentDateTime())), 10) << command;
    }
}

TEST_F(BlockCommandsTest, MinimumHumidityNeedsAReadingAndReportsTheNewCd2) {
    startSim();
    CliRun run = cli({"min-humidity", "1", "12.5"});
    EXPECT_EQ(run.status, 4) << "no channel has been asked for a reading yet";
    EXPECT_TRUE(has(run, "Нет данных для вычислений, блок КРТ должен хотя бы один раз "
                         "опросить датчки на этом измерительном канале"))
        << run.out;
    // The first record asked for is channel 1's.
    ASSERT_EQ(cli({"watch", "--seconds", "1", "--query"}).status, 0);
    run = cli({"min-humidity", "1", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    const QRegularExpression cd2(QStringLiteral("^CD2=\\d+(\\.\\d)? пФ\\n$"));
    EXPECT_TRUE(cd2.match(QString::fromStdString(run.out)).hasMatch()) << run.out;
    run = cli({"min-humidity", "1", "100"});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(has(run, "Вычисленное значение CD2 получается отрицательным, проверте настройку "
                         "максимума или уточните значение влажности"))
        << run.out;
    EXPECT_EQ(cli({"min-humidity", "2", "100.01"}).status, 1);
    EXPECT_EQ(cli({"min-humidity", "9", "10"}).status, 1);
}

TEST_F(BlockCommandsTest, FaultsOfTheUnitEndWithTheirExitStatus) {
    struct Case {
        const char* fault;
        QStringList arguments;
        int status;
        std::string says;
    };
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    const std::vector<Case> cases{
        {"error-answer:53",
         {"write-block", "sensor", "1", file},
         4,
         "unit refused CMD53 (sensor 1)"},
        {"drop-command:67", {"verify", file}, 3, "no answer to CMD67 (common)"},
        {"drop-command:55",
         {"write-block", "sensor", "4", file},
         3,
         "no answer to CMD55 (sensor 4)"},
        {"short-answer:54", {"read-block", "sensor", "1", file}, 4, "not of the block's format"},
        {"error-answer:78", {"clock"}, 4, "unit refused CMD78"},
        {"error-answer:62",
         {"write-block", "errors", "1", file},
         4,
         "unit refused CMD62 (errors 1)"},
        {"drop-command:70", {"verify", file}, 3, "no answer to CMD70 (relays)"},
        {"short-answer:69", {"read-block", "relays", file}, 4, "not of the block's format"},
    };
    for (const Case& c : cases) {
        startSim({QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        writeFile(file, defaultImage());
        const CliRun run = cli(QStringList{"--timeout", "200", "--retries", "1"} << c.arguments);
        EXPECT_EQ(run.status, c.status) << c.fault << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
        EXPECT_EQ(readFile(file), defaultImage()) << c.fault;
    }
}

TEST_F(BlockCommandsTest, BlockArgumentsAreCheckedBeforeTheLineIsUsed) {
    startSim();
    for (const QStringList& arguments :
         {QStringList{"read-block"}, QStringList{"read-block", "sensor"},
          QStringList{"read-block", "sensor", "9"}, QStringList{"write-block", "table", "9"},
          QStringList{"read-block", "extended"}, QStringList{"write-block", "errors", "0"},
          QStringList{"read-block", "clock"}, QStringList{"clock", "now"},
          QStringList{"verify", "a", "b"}, QStringList{"min-humidity", "1"}}) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(QLatin1Char(' ')).toStdString() << run.err;
    }
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
