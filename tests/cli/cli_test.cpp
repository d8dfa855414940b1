// tl7r-cli as a script runs it, against the simulated unit on a pseudo-terminal.
#include "cli_run.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tl7r {
namespace {

using test::CliRun;

// Each test gets its own temporary folder and settings file, and starts a simulator itself when it
// needs one. Members are destroyed in reverse order, so the simulator ends before the folder is
// removed.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
        // The file has to exist even with nothing saved in it: UnreadableSettingsAreAFileError
        // shows that a run relying on a missing one ends with status 5.
        writeSettings({});
    }

    // Unpaced, the whole image crosses in a fraction of a second instead of five.
    void startSim(QStringList arguments = {}, bool paced = true) {
        if (paced) {
            arguments << QStringLiteral("--baud") << QStringLiteral("115200");
        }
        // May be called again within a test. The new simulator is constructed before the
        // assignment destroys the old one, so the two overlap briefly, and a port path taken
        // earlier no longer applies.
        sim = std::make_unique<test::SimProcess>(arguments);
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    }

    // Replaces the whole file, so keys from an earlier call are gone. The text is flushed when
    // `file` goes out of scope, before a tool started afterwards can read it.
    void writeSettings(const QStringList& lines) {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[General]\n" + lines.join(QLatin1Char('\n')) + "\n").toUtf8());
    }

    // Starts the tool with the settings of this test, and --port/--baud of the simulator
    // unless `withPort` is false.
    void launch(QProcess& process, const QStringList& arguments, bool withPort = true) const {
        test::LaunchCli(process, settingsFile, withArguments(arguments, withPort));
    }

    // With `withPort` set, startSim must have run first, because `sim` is dereferenced here. The
    // port options go ahead of the test's own arguments, so the command and its operands stay
    // last.
    QStringList withArguments(const QStringList& arguments, bool withPort) const {
        QStringList all;
        if (withPort) {
            all << QStringLiteral("--port") << sim->portPath() << QStringLiteral("--baud")
                << QStringLiteral("115200");
        }
        return all << arguments;
    }

    // Runs the tool to its end.
    CliRun cli(const QStringList& arguments, bool withPort = true) const {
        return test::RunCli(settingsFile, withArguments(arguments, withPort));
    }

    QTemporaryDir settingsDir;
    QString settingsFile;
    std::unique_ptr<test::SimProcess> sim;
};

struct CommandCase {
    QStringList arguments;
    std::vector<std::string> lines; // each must appear in stdout
};

// The added newline pins the end of the line: "version: 7" is not satisfied by "version: 70". The
// start is left open. Nothing here stops at the first mismatch, so one run reports all its missing
// lines.
void expectLines(const CliRun& run, const CommandCase& c) {
    const auto name = c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    for (const auto& line : c.lines) {
        EXPECT_NE(run.out.find(line + "\n"), std::string::npos)
            << name << ": no '" << line << "' in:\n"
            << run.out;
    }
}

// One unit taken through every command in turn; later steps see the state earlier ones left.
// Active mode stays on so every answer has to be picked out of unasked records.
TEST_F(CliTest, EveryCommandAgainstTheUnit) {
    // Silencing channels 2 and 4 to 8 leaves 1 and 3, which is why the search below expects
    // exactly two sensors, at addresses 1 and 3.
    startSim({QStringLiteral("--active"), QStringLiteral("--search-ms"), QStringLiteral("300"),
              QStringLiteral("--silent-channels"), QStringLiteral("2,4,5,6,7,8")});
    // The order carries meaning. `stop` clears the mask to 0x00 and the next `status` has to read
    // that back; `start` restores 0xFF, and the last `status` checks that it outlived the reset
    // and the visit to the loader.
    const std::vector<CommandCase> cases{
        {{"status"}, {"mask: 0xFF", "polled channels: 1 2 3 4 5 6 7 8"}},
        {{"stop"}, {"mask: 0x00", "polled channels: none"}},
        {{"status"}, {"polled channels: none"}},
        {{"start"}, {"mask: 0xFF"}},
        {{"active", "on"}, {"active mode: on"}},
        {{"info"},
         {"address: 1", "firmware date: 14.03.24", "version: 7", "identifier: TL7-RBO-SIM-000-V07",
          "file name: TL7RBOSIM000V07.a90"}},
        {{"search"},
         {"sensors found: 2", "sensor 1: address 1, baud 9600, supply groups 1",
          "sensor 2: address 3, baud 9600, supply groups 3"}},
        {{"reset"}, {"reset: done"}},
        {{"active", "off"}, {"active mode: off"}},
        {{"loader", "enter"}, {"loader: entered"}},
        {{"loader", "exit"}, {"loader: left"}},
        {{"status"}, {"mask: 0xFF"}},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        expectLines(run, c);
        // Progress is looked for on stderr only, which keeps stdout for the results that a script
        // reads.
        if (c.arguments.front() == QStringLiteral("search")) {
            EXPECT_NE(run.err.find("progress: 0%"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("progress: 100%"), std::string::npos) << run.err;
        }
    }
}

TEST_F(CliTest, SetAddressMovesTheUnit) {
    startSim();
    // The list inside the expected case only labels failure messages; the arguments that really
    // run are those given to cli().
    expectLines(cli({"set-address", "7"}), {{"set-address", "7"}, {"address: 7"}});
    // With no repeats and a 200 ms timeout, the expected silence costs one short wait.
    EXPECT_EQ(cli({"--address", "1", "--timeout", "200", "--retries", "0", "status"}).status, 3)
        << "the old address is gone";
    expectLines(cli({"--address", "7", "info"}), {{"info"}, {"address: 7"}});
}

// The unit takes its new address but its answer is lost: the repeats go to the old address
// and stay unanswered, yet the change was made, and asking the new address shows it.
TEST_F(CliTest, SetAddressWhoseAnswerIsLostAsksTheNewAddress) {
    startSim({QStringLiteral("--fault"), QStringLiteral("drop-answers:2")});
    // Uses up the one answer that gets through, so that the lost one falls on `set-address`.
    ASSERT_EQ(cli({"status"}).status, 0) << "the first answer arrives, the next is lost";
    expectLines(cli({"--timeout", "300", "set-address", "7"}),
                {{"--timeout", "300", "set-address", "7"}, {"address: 7"}});
    // The unit now sits at 7 while the tool, given no --address, still calls the default one.
    // Nobody takes the change, so asking address 9 afterwards meets silence too and the status
    // stays 3.
    EXPECT_EQ(cli({"--timeout", "300", "--retries", "0", "set-address", "9"}).status, 3)
        << "a unit that took nothing is still no answer";
}

TEST_F(CliTest, PortBaudAndAddressDefaultToTheSavedSettings) {
    startSim({QStringLiteral("--address"), QStringLiteral("33")});
    // Port, speed and address all have to come from this file, since the run below passes none of
    // them. The unit listens at 33, so falling back to the default address would end in no answer.
    writeSettings({"CurrCOMM=" + sim->portPath(), "BaudRate=115200", "AdrBO=33"});
    expectLines(cli({"info"}, false), {{"info"}, {"address: 33"}});
}

// Its low byte would be another unit on a shared bus (300 is 44): refused as a typed 300 is.
TEST_F(CliTest, ASavedAddressBeyondOneByteIsRefusedByItsName) {
    startSim({QStringLiteral("--address"), QStringLiteral("44")});
    // The status of a typed 300 becomes the yardstick for the saved values below, so both ways of
    // giving a bad address must fail alike.
    const int typed = cli({"set-address", "300"}).status;
    EXPECT_EQ(typed, 1);
    // Cut to a byte, 289 would become 33 and -1 would become 255. 4294967340 is 2^32 + 44, so it
    // would turn into 44 already when cut to 32 bits, and the unit at 44 would answer. The last
    // value is still saved when the command-line address is tried after the loop.
    for (const char* saved : {"AdrBO=300", "AdrBO=289", "AdrBO=-1", "AdrBO=4294967340"}) {
        writeSettings({"CurrCOMM=" + sim->portPath(), "BaudRate=115200", saved});
        const CliRun run = cli({"info"}, false);
        EXPECT_EQ(run.status, typed) << saved << ": " << run.out;
        EXPECT_NE(run.err.find("AdrBO"), std::string::npos) << saved << ": " << run.err;
        EXPECT_EQ(run.out.find("address: 44"), std::string::npos) << saved;
    }
    // An address on the command line is the one used; the saved one is not looked at.
    expectLines(cli({"--address", "44", "info"}, false), {{"info"}, {"address: 44"}});
}

TEST_F(CliTest, ASingleLostAnswerIsAskedForAgain) {
    startSim({QStringLiteral("--fault"), QStringLiteral("drop-answers:2")});
    // Run 0 takes the first answer. Run 1 then meets the lost one and can end with 0 only by
    // repeating its request, here with the tool's default number of retries.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(cli({"--timeout", "300", "status"}).status, 0) << "run " << run;
    }
}

TEST_F(CliTest, ExitStatusTellsWhatWentWrong) {
    // Without a count the fault silences the unit for the whole test. A status of 1 below
    // therefore also shows that the arguments were refused without depending on an answer, as
    // silence would give 3.
    startSim({QStringLiteral("--fault"), QStringLiteral("drop-answers")});
    struct Case {
        const char* name;
        QStringList arguments;
        // False where the case brings its own --port or --baud, or where having no port is the
        // point.
        bool withPort;
        int status;
    };
    // Status 1 stands for a wrong call, 2 for a port that cannot be used and 3 for a unit that
    // does not answer. Other tests here cover 4, a refusal or a difference, and 5, a file or
    // settings error.
    const std::vector<Case> cases{
        {"silent unit", {"--timeout", "150", "--retries", "1", "status"}, true, 3},
        {"silent unit during search", {"--timeout", "150", "search"}, true, 3},
        {"port that does not exist", {"--port", "/dev/tl7r-no-such-port", "status"}, false, 2},
        {"no command", {}, true, 1},
        {"unknown command", {"calibrate"}, true, 1},
        {"unknown option", {"--parity", "even", "status"}, true, 1},
        {"missing choice", {"active"}, true, 1},
        {"bad choice", {"loader", "maybe"}, true, 1},
        {"address out of range", {"set-address", "256"}, true, 1},
        {"argument to a plain command", {"status", "now"}, true, 1},
        {"unsupported baud rate", {"--baud", "12345", "status"}, false, 1},
        {"no port anywhere", {"status"}, false, 1},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments, c.withPort);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_FALSE(run.err.empty()) << c.name;
    }
}

// A unit that goes away in the middle of a command ends it as a port failure, at once.
TEST_F(CliTest, APortLostMidCommandIsAPortError) {
    startSim({QStringLiteral("--active")});
    QProcess process;
    launch(process, {"watch", "--seconds", "60"});
    // The first record proves that the port is open and the command is under way. Taking the unit
    // away sooner could test a failed open instead.
    ASSERT_TRUE(process.waitForReadyRead(5000)) << "no record before the unit went away";
    sim.reset();
    // The watch was asked to last 60 seconds, so ending within 5 can only come from the lost port.
    const bool ended = process.waitForFinished(5000);
    // The tool is stopped before the ASSERT below, which would otherwise leave the test while the
    // tool is still running.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still waiting on a lost port";
    EXPECT_EQ(process.exitCode(), 2) << process.readAllStandardError().toStdString();
}

TEST_F(CliTest, UnreadableSettingsAreAFileError) {
    startSim();
    struct Case {
        const char* name;
        QStringList settings;
        bool removeFile;
    };
    // The second case saves a working port, so the baud rate is the only thing left to object to.
    const std::vector<Case> cases{
        {"settings file missing", {}, true},
        {"saved baud rate not a number", {"CurrCOMM=" + sim->portPath(), "BaudRate=fast"}, false},
    };
    // The runs get no port options, which forces the tool to turn to the saved settings.
    for (const auto& c : cases) {
        writeSettings(c.settings);
        if (c.removeFile) {
            QFile::remove(settingsFile);
        }
        EXPECT_EQ(cli({"status"}, false).status, 5) << c.name;
    }
}

// A file that cannot be opened gives an empty array, so callers notice it through their size or
// content checks.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

constexpr qsizetype imageSize = 28160;
// Neither text is contained in the other, because "не" stands between the shared words. Searching
// for one can't be satisfied by the other.
const std::string signaturesMatch = "Сигнатура совпадает\n";
const std::string signaturesDiffer = "Сигнатура не совпадает\n";

// The unit's image read into the default settings file, changed, compared and written back.
TEST_F(CliTest, WholeImageTravelsBothWaysAndSignaturesTellTheDifference) {
    startSim({}, false);
    // The folder is not created here, so `read-image` has to make it before it can store the file.
    // The space in its name also has to survive the way through the settings.
    const QString folder = settingsDir.filePath(QStringLiteral("unit settings"));
    writeSettings({"SettingsPath=" + folder});
    const QString file = folder + QStringLiteral("/KRT1_SETTINGS.BIN");

    ASSERT_EQ(cli({"read-image"}).status, 0);
    QByteArray image = readFile(file);
    ASSERT_EQ(image.size(), imageSize);
    CliRun run = cli({"compare-image"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(signaturesMatch), std::string::npos) << run.out;

    // XOR with a nonzero value changes the byte whatever it held, so the file differs from the
    // unit in exactly one of its 28160 bytes, and the signature has to show that.
    image[12345] = static_cast<char>(image[12345] ^ 0x5A);
    writeFile(file, image);
    run = cli({"compare-image", file});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.out.find(signaturesDiffer), std::string::npos) << run.out;

    ASSERT_EQ(cli({"write-image", file}).status, 0);
    run = cli({"compare-image", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(signaturesMatch), std::string::npos) << run.out;
    // A file argument is UTF-8 text, and a name outside ASCII reaches the file system whole.
    const QString copy = settingsDir.filePath(QStringLiteral("копия настроек.bin"));
    // Reading back into a fresh file proves that the changed byte reached the unit, independently
    // of the signatures.
    ASSERT_EQ(cli({"read-image", copy}).status, 0);
    EXPECT_EQ(readFile(copy), image);
}

TEST_F(CliTest, ImageTransferFaults) {
    struct Case {
        const char* fault;
        QStringList arguments;
        int status;
        std::string says; // on stderr when the command fails
    };
    // One repeat is allowed per request. A page lost once is therefore recovered and ends with 0,
    // while a page lost each time uses up the repeat and ends with 3. A refusal is an answer, so
    // it ends with 4.
    const std::vector<Case> cases{
        {"drop-page:5", {"read-image"}, 0, ""},
        {"drop-page:219", {"write-image"}, 0, ""},
        // A page that never comes back, or comes back under another number, is never taken.
        {"drop-page-always:3", {"read-image"}, 3, "no answer to CMD87 (page 3)"},
        {"wrong-page:7", {"read-image"}, 3, "wrong answer to CMD87 (page 7)"},
        {"error-answer:87", {"read-image"}, 4, "unit refused CMD87 (page 0)"},
        {"error-answer:86", {"write-image"}, 4, "unit refused CMD86 (page 0)"},
        {"error-answer:88", {"compare-image"}, 4, "unit refused CMD88"},
    };
    const QString file = settingsDir.filePath(QStringLiteral("image.bin"));
    const QByteArray original(imageSize, '\x11');
    for (const auto& c : cases) {
        // Written anew for each case because a successful `read-image` replaces the contents. The
        // 0x11 filling lets the check below tell an untouched file from one that received part of
        // an image.
        writeFile(file, original);
        startSim({QStringLiteral("--fault"), QString::fromLatin1(c.fault)}, false);
        const CliRun run =
            cli(QStringList{"--timeout", "200", "--retries", "1"} << c.arguments << file);
        EXPECT_EQ(run.status, c.status) << c.fault << ": " << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
            EXPECT_EQ(readFile(file), original) << c.fault << ": a failed read leaves the file";
        }
    }
}

// Only a regular file of exactly one image goes to the unit: a longer one is not cut to size,
// and a pipe is refused before it can hold the tool.
TEST_F(CliTest, AnImageFileOfAnyOtherSizeOrKindIsAFileError) {
    startSim({}, false);
    const QString missing = settingsDir.filePath(QStringLiteral("none.bin"));
    const QString shortFile = settingsDir.filePath(QStringLiteral("short.bin"));
    const QString longFile = settingsDir.filePath(QStringLiteral("long.bin"));
    const QString pipe = settingsDir.filePath(QStringLiteral("pipe.bin"));
    writeFile(shortFile, QByteArray(imageSize - 1, '\0'));
    writeFile(longFile, QByteArray(imageSize + 1, '\0'));
    // Nothing opens the other end of this pipe, so a plain blocking open for reading would wait
    // until RunCli gives up after 20 seconds and reports -1 instead of 5.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const std::pair<QString, std::string> files[] = {
        {missing, "no settings file"},
        {shortFile, "is 28159 bytes, not the 28160 bytes of an image"},
        {longFile, "is 28161 bytes, not the 28160 bytes of an image"},
        {pipe, "is not a regular file"},
    };
    // Both commands read an image from a file, so each must turn away the same four files with the
    // same words and print nothing on stdout.
    for (const char* command : {"write-image", "compare-image"}) {
        for (const auto& [file, says] : files) {
            SCOPED_TRACE(std::string(command) + " " + file.toStdString());
            const CliRun run = cli({command, file});
            EXPECT_EQ(run.status, 5);
            EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

// Each printed line is one record in the eleven archive cells, each followed by a TAB.
void expectRecordLines(const CliRun& run, const char* mode) {
    EXPECT_EQ(run.status, 0) << mode << ": " << run.err;
    const auto lines = QString::fromStdString(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty()) << mode;
    for (const auto& line : lines) {
        // Eleven cells, each closed by a TAB, split into twelve parts with the last one empty. The
        // count is asserted first because the loop below indexes the cells.
        const auto cells = line.split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 12) << mode << ": " << line.toStdString();
        EXPECT_TRUE(cells.back().isEmpty()) << mode;
        for (qsizetype k = 0; k < 11; ++k) {
            EXPECT_FALSE(cells[k].isEmpty()) << mode << ": " << line.toStdString();
            EXPECT_FALSE(cells[k].contains(QLatin1Char(','))) << mode << ": decimal point";
        }
    }
}

// On a converter that hands every request back, the copy is never the unit's answer: a
// refusal, a silent unit or no unit at the address never ends 0, a healthy one always does.
TEST_F(CliTest, OnAnEchoingConverterTheRequestsOwnCopyIsNeverTheAnswer) {
    struct Case {
        const char* fault; // besides the echo; empty: none
        QStringList arguments;
        int status;
        std::string says; // on stdout when it succeeds, on stderr when it fails
    };
    // In the cases that expect 3, the echoed request is all that comes back; taking it for an
    // answer would give 0. `reset` must report that it was sent once, while the block and page
    // writes report the missing answer.
    const std::vector<Case> cases{
        {"", {"reset"}, 0, "reset: done"},
        {"", {"active", "on"}, 0, "active mode: on"},
        {"", {"stop"}, 0, "mask: 0x00"},
        {"", {"sync-clock"}, 0, "20"},
        {"error-answer:72", {"reset"}, 4, "unit refused CMD72"},
        {"drop-command:72", {"reset"}, 3, "sent once"},
        {"", {"--address", "2", "reset"}, 3, "sent once"},
        {"error-answer:76", {"active", "on"}, 4, "unit refused CMD76"},
        {"error-answer:77", {"sync-clock"}, 4, "unit refused CMD77"},
        {"error-answer:98", {"min-humidity", "1", "50"}, 4, "unit refused CMD98"},
        {"error-answer:86", {"write-image"}, 4, "unit refused CMD86 (page 0)"},
        {"drop-command:86", {"write-image"}, 3, "no answer to CMD86 (page 0)"},
        {"error-answer:53", {"write-block", "sensor", "1"}, 4, "unit refused CMD53 (sensor 1)"},
        {"drop-command:59", {"write-block", "table", "2"}, 3, "no answer to CMD59"},
    };
    const QString file = settingsDir.filePath(QStringLiteral("image.bin"));
    writeFile(file, QByteArray(imageSize, '\x11'));
    for (const auto& c : cases) {
        const std::string name =
            c.fault + std::string(" ") + c.arguments.join(QLatin1Char(' ')).toStdString();
        QStringList simArguments{QStringLiteral("--echo")};
        if (*c.fault != 0) {
            simArguments << QStringLiteral("--fault") << QString::fromLatin1(c.fault);
        }
        startSim(simArguments, false);
        QStringList arguments = QStringList{"--timeout", "300"} << c.arguments;
        // Both `write-image` and `write-block` take the file as their last operand; `min-humidity`
        // and the others would reject an extra argument.
        if (c.arguments.front().startsWith(QStringLiteral("write-"))) {
            arguments << file;
        }
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
        // Success is judged by stdout and failure by stderr, so text on the wrong stream fails the
        // case.
        const std::string& said = c.status == 0 ? run.out : run.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << name << ": " << said;
    }
}

TEST_F(CliTest, WatchPrintsRecordsAsArchiveCells) {
    startSim({QStringLiteral("--active"), QStringLiteral("--record-mix")});
    const CliRun listened = cli({"watch", "--seconds", "2"});
    expectRecordLines(listened, "active");
    EXPECT_NE(listened.out.find("не подключен"), std::string::npos) << listened.out;
    // This simulator starts without --active, so the records have to come from the requests that
    // --query makes.
    startSim({QStringLiteral("--record-mix")});
    expectRecordLines(cli({"watch", "--seconds", "2", "--query"}), "query");
}

TEST_F(CliTest, HelpListsEveryCommand) {
    // No simulator runs in this test, so `withPort` must be false; otherwise `sim` would be
    // dereferenced while null.
    const CliRun run = cli({"--help"}, false);
    EXPECT_EQ(run.status, 0);
    for (const char* command :
         {"status",      "start",         "stop",        "active", "reset",
          "info",        "search",        "set-address", "loader", "read-image",
          "write-image", "compare-image", "diff-image",  "watch",  "export-archive",
          "verify",      "read-block",    "write-block", "clock",  "sync-clock",
          "min-humidity"}) {
        // Two spaces before and one after make the name stand alone: "clock" is not found inside
        // "sync-clock".
        EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // Has to exist before the tests use Qt and to outlive them, so it is created first and stays
    // until main returns.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
