// The block commands of tl7r-cli against the simulated unit.
#include "sim_process.h"

#include "core/link/frame_codec.h"
#include "core/settings/block_kinds.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"

#include "cli_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::CliRun;

// The offsets below follow from the image's layout: eight tables of 1408 bytes end at 11264, where
// the relays start; common follows at 11392 and the sensors at 11520; eight extended tables from
// 15872 end at 27136, and eight error tables of 128 bytes from there end at 28160, the image's
// size.
constexpr qsizetype imageSize = 28160;
// Block numbers start at 1, so block N lies N - 1 strides behind the first: sensor 3 is at 11520 +
// 256 = 11776.
constexpr qsizetype sensor3At = 11520 + 2 * 128;
constexpr qsizetype table2At = 1408;
constexpr qsizetype extended5At = 15872 + 4 * 1408;
constexpr qsizetype errors3At = 27136 + 2 * 128;
constexpr qsizetype relaysAt = 11264;

// A file that cannot be opened reads as empty, so a comparison with a whole image fails instead of
// passing unnoticed.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this one: after a failure the
// calling test goes on, already marked as failed. The bytes are on disk when the function returns,
// since the QFile closes at its end.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A deep copy, so a test can change its bytes without touching the image they came from.
QByteArray defaultImage() {
    const SettingsImage image = DefaultSettingsImage();
    return QByteArray(reinterpret_cast<const char*>(image.data()), imageSize);
}

// The default image with calibration table 2 and extended table 5 of patterns no default
// resembles: byte i of them is i·tableStep and i·extendedStep + extendedFrom.
QByteArray imageWithTables(int tableStep, int extendedStep, int extendedFrom) {
    QByteArray image = defaultImage();
    // The cast keeps the low eight bits: with a step of 5, byte 52 is 260 - 256 = 4. The steps
    // used are odd, so the bytes at the same place in two neighbouring 128-byte pages differ by
    // 128, and exchanged neighbours would show.
    for (qsizetype i = 0; i < 1408; ++i) {
        image[table2At + i] = static_cast<char>(i * tableStep);
        image[extended5At + i] = static_cast<char>(i * extendedStep + extendedFrom);
    }
    return image;
}

using Bytes = std::vector<std::uint8_t>;

// A unit on a pseudo-terminal of the test's own, for answers the simulator does not give: it
// acknowledges table pages (CMD59) and error tables (CMD62) in the form `ack` makes of the
// request's data, keeps what they carry, and signs what it keeps (CMD61, CMD64).
class AckingUnit {
public:
    using Ack = std::function<Bytes(const Bytes& request)>;

    // A failure leaves path_ empty, which is what the tests check through portPath() before they
    // start the tool; the destructor closes whatever was opened up to then.
    explicit AckingUnit(Ack ack) : ack_(std::move(ack)) {
        const SettingsImage image = DefaultSettingsImage();
        image_.assign(image.begin(), image.end());
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
        path_ = QString::fromLocal8Bit(ptsname(master_));
        // Held open and raw, so nothing is echoed and the master never reads a hang-up.
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        termios raw{};
        if (slave_ >= 0 && tcgetattr(slave_, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(slave_, TCSANOW, &raw);
        }
        // serve() reads until nothing is left; on a blocking master that last read would hang, and
        // the tool would wait for a unit that is stuck in it.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~AckingUnit() {
        if (slave_ >= 0) {
            ::close(slave_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    // The object owns two descriptors; a copy would close them a second time.
    AckingUnit(const AckingUnit&) = delete;
    AckingUnit& operator=(const AckingUnit&) = delete;

    const QString& portPath() const { return path_; }
    // A page the unit acknowledges without keeping it.
    int forgetPage = 0;

    // Runs tl7r-cli to its end, answering it meanwhile.
    CliRun run(const QString& settingsFile, const QStringList& arguments) {
        // The port options go in front of the command, and serve() is the callback through which
        // the unit gets its turns while the tool runs. The requests and the answers thus pass
        // through one thread, and image_ needs no lock.
        return test::RunCli(settingsFile,
                            QStringList{QStringLiteral("--port"), path_, QStringLiteral("--baud"),
                                        QStringLiteral("115200")}
                                << arguments,
                            [this] { serve(); });
    }

private:
    // A table is 11 pages of 128 bytes, and pages are numbered from 1 to 11.
    static constexpr std::size_t kTableSize = 1408;
    static constexpr std::size_t kPageSize = 128;

    // Takes in whatever has arrived, then answers the complete lines. A request may come in pieces
    // over several calls: what follows the last line end stays in text_ until the rest arrives.
    void serve() {
        char buffer[512];
        ssize_t count = 0;
        while ((count = ::read(master_, buffer, sizeof buffer)) > 0) {
            text_.append(buffer, static_cast<std::size_t>(count));
        }
        std::size_t end = 0;
        while ((end = text_.find("\r\n")) != std::string::npos) {
            const std::string line = text_.substr(0, end);
            // Erased before the line is looked at, so the continue below cannot meet the same line
            // again and loop forever.
            text_.erase(0, end + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            // The line after the colon is pairs of hex digits: address, command, data and a check
            // byte. \":013D02C0\" would give 01, 3D, 02, C0, which is command 61 with the single
            // data byte 2.
            Bytes frame;
            for (std::size_t i = colon + 1; i + 1 < line.size(); i += 2) {
                frame.push_back(static_cast<std::uint8_t>(
                    std::strtoul(line.substr(i, 2).c_str(), nullptr, 16)));
            }
            // Address, command and check byte are the least a frame can hold; a shorter one would
            // make the data range below run backwards. The check byte is cut off here without
            // being compared.
            if (frame.size() >= 3) {
                answer(frame[0], frame[1], Bytes(frame.begin() + 2, frame.end() - 1));
            }
        }
    }

    // Extended tables go by numbers above 10 on the line: extended 5 is 15, and 15 * 1408 + 384 =
    // 21504, the same place as extended5At. The plain tables count from 1, so table 2 is at 1408.
    static std::size_t tableAt(std::uint8_t table) {
        return table > 10 ? table * kTableSize + 384 : (table - 1U) * kTableSize;
    }
    // The channel byte counts from 0 here, unlike the table numbers: errors 3 is channel 2, at
    // 27136 + 256 = 27392, which is errors3At.
    static std::size_t errorsAt(std::uint8_t channel) { return 27136 + 128U * channel; }

    // The form of a signature answer: the number asked for, then the CRC-16 with its high byte
    // first.
    static Bytes signed_(std::uint8_t number, std::span<const std::uint8_t> bytes) {
        const std::uint16_t crc = CalcCrc16(bytes);
        return {number, static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
    }

    // Carries out one request on image_ and writes the reply. Writes change the image before ack_
    // is asked, so the acknowledgement's form has no influence on what a later signature request
    // finds.
    void answer(std::uint8_t address, std::uint8_t command, const Bytes& data) {
        Bytes reply;
        const auto image = std::span(image_);
        if (command == 59 && data.size() == 2 + kPageSize) {
            // Page numbers start at 1, so a forgetPage of 0 matches none of them. Page 3 of table
            // 2 goes to 1408 + 2 * 128 = 1664; when that page is to be forgotten it is still
            // acknowledged, and the signature alone gives the loss away.
            if (data[1] != forgetPage) {
                std::copy(data.begin() + 2, data.end(),
                          image_.begin() + static_cast<std::ptrdiff_t>(tableAt(data[0]) +
                                                                       (data[1] - 1U) * kPageSize));
            }
            reply = ack_(data);
        } else if (command == 61 && data.size() == 1) {
            reply = signed_(data[0], image.subspan(tableAt(data[0]), kTableSize));
        } else if (command == 62 && data.size() >= 2) {
            const auto at = image_.begin() + static_cast<std::ptrdiff_t>(errorsAt(data[0]));
            // The request carries as many bytes as the table needs; clearing the block to 0xFF
            // first keeps rows of a longer, earlier table from staying behind the new ones.
            std::fill_n(at, 128, std::uint8_t{0xFF});
            std::copy(data.begin() + 1, data.end(), at);
            reply = ack_(data);
        } else if (command == 64 && data.size() == 1) {
            // The first byte is the row count and a row takes three bytes, so the signature covers
            // 1 + 3 * rows: two rows make 7 bytes, an empty table just the count byte. What lies
            // behind the last row does not enter it.
            const std::size_t rows = image_[errorsAt(data[0])];
            reply = signed_(data[0], image.subspan(errorsAt(data[0]), 1 + 3 * rows));
        } else {
            // Other commands stay unanswered, as does a request of the wrong length, so the tool
            // would run into its timeout.
            return;
        }
        // Sized first: GCC 12 at -O2 takes an insert behind a two-byte list for an overflow.
        Bytes frame(2 + reply.size() + 1);
        frame[0] = address;
        frame[1] = command;
        std::copy(reply.begin(), reply.end(), frame.begin() + 2);
        // The check byte is taken over the binary frame up to itself, before the frame becomes
        // text. With an empty reply the frame is 3 bytes, and the line is a colon, 6 digits and
        // the line end.
        frame.back() = CalcLrc(frame.data(), frame.size() - 1);
        std::string text = ":";
        static const char* digits = "0123456789ABCDEF";
        for (const std::uint8_t b : frame) {
            text += digits[b >> 4];
            text += digits[b & 0x0F];
        }
        text += "\r\n";
        [[maybe_unused]] const ssize_t written = ::write(master_, text.data(), text.size());
    }

    Ack ack_;
    // The whole settings image as this unit holds it. It starts as the default one, so a block
    // that was not written signs as the default block.
    Bytes image_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    // Characters received but not yet part of a finished line; kept between the calls of serve().
    std::string text_;
};

// Gives a test its own temporary folder with a settings.ini in it, so the tool neither finds nor
// changes settings outside. A test starts a simulator with startSim() and then runs the tool on it
// with cli(); file names are passed as arguments or left to the SettingsPath of the ini.
class BlockCommandsTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The settings folder is named but
    // not made, with a space in its name, so the first command that needs unitFile meets a missing
    // file. The ini closes when this function ends, before the tool reads it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        folder = dir.filePath(QStringLiteral("unit settings"));
        QFile ini(settingsFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[General]\nSettingsPath=" + folder + "\n").toUtf8());
        unitFile = folder + QStringLiteral("/KRT1_SETTINGS.BIN");
    }

    // May be called again within a test: the new simulator is constructed first, then the
    // assignment destroys the previous one. The speed has to be the one cli() passes.
    void startSim(QStringList arguments = {}) {
        arguments << QStringLiteral("--baud") << QStringLiteral("115200");
        sim = std::make_unique<test::SimProcess>(arguments);
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    }

    // Needs a startSim() before it, because the port is taken from sim. The port options come
    // first, so the test's arguments may begin with further options such as --timeout.
    CliRun cli(const QStringList& arguments) const {
        return test::RunCli(settingsFile,
                            QStringList{QStringLiteral("--port"), sim->portPath(),
                                        QStringLiteral("--baud"), QStringLiteral("115200")}
                                << arguments);
    }

    // The newline is part of the search, so a text counts only where its line ends: \"sensor 3:
    // прочитан\" is not found in \"sensor 3: прочитан, сигнатура совпадает\". The start of the
    // line is not tied down, so callers put the block's name in front.
    static bool has(const CliRun& run, const std::string& line) {
        return run.out.find(line + "\n") != std::string::npos;
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString folder;
    QString unitFile;
    // Declared after dir and therefore destroyed before it: the simulator is gone when the folder
    // with its image files is removed.
    std::unique_ptr<test::SimProcess> sim;
};

// First the unit against a default file, then against a file with one changed byte. Status 0 means
// that the blocks agree, status 4 that at least one does not.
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
    // One line per block and no others: common and relays, plus eight each of sensors, tables,
    // extended tables and error tables, 2 + 4 * 8 = 34.
    EXPECT_EQ(QString::fromStdString(run.out).count(QLatin1Char('\n')), 34);

    QByteArray image = defaultImage();
    // One byte raised by one is the smallest change that sensor 3's signature has to catch, while
    // its neighbour sensor 2 must still agree.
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
    // Values of two bytes are stored high byte first, so 00 07 below is 7.
    image[sensor3At] = 0x2A;      // sensor address 42
    image[sensor3At + 21] = 0x00; // minimum set point 7
    image[sensor3At + 22] = 0x07;
    // The first byte of the common block, which lies one 128-byte block behind the relays.
    image[11392] = 0x15; // active mode, calendar, density
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, image);
    for (const QStringList& block : {QStringList{"sensor", "3"}, QStringList{"common"}}) {
        // The block's name and number are appended as separate arguments, since << with a list
        // adds its elements.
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
    // The expected file is the filler with the 128 bytes of sensor 3 put in. Comparing whole files
    // also catches a block stored at a wrong offset or with a wrong length.
    expected.replace(sensor3At, 128, image.mid(sensor3At, 128));
    EXPECT_EQ(readFile(target), expected);

    // Without a file argument the block goes to the unit file of the settings folder. That file is
    // not there yet, so the default image is its base and the common block the only difference.
    run = cli({"read-block", "common"});
    EXPECT_EQ(run.status, 0) << run.err;
    expected = defaultImage();
    expected.replace(11392, 128, image.mid(11392, 128));
    EXPECT_EQ(readFile(unitFile), expected);
    // The source holds both written blocks and defaults elsewhere, so agreement here also shows
    // that the two writes left the unit's other blocks alone.
    run = cli({"verify", source});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// The simulator's own forms of acknowledgement: the page only (with page and channel bytes off
// by one where nothing reads them), and the request's bytes on a converter that echoes, so
// the copy and the acknowledgement are two equal frames. Every block is written and proven by
// its signature, and a table read back.
TEST_F(BlockCommandsTest, EveryBlockIsWrittenWhateverTheAcknowledgementHolds) {
    QByteArray image = imageWithTables(5, 11, 3);
    // The table's count is 1 and its row F6 00 96; the fifth byte, 19, lies behind the counted
    // row.
    image.replace(errors3At, 5, QByteArray::fromHex("01F6009619"));
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, image);
    const std::vector<QStringList> blocks{{"common"},        {"sensor", "1"}, {"table", "2"},
                                          {"extended", "5"}, {"errors", "3"}, {"relays"}};
    for (const QStringList& unit :
         {QStringList{"--ack-form", "page"}, QStringList{"--ack-form", "echo", "--echo"}}) {
        const std::string form = unit.join(QLatin1Char(' ')).toStdString();
        // A new simulator for the second form, so that it has to take the blocks itself rather
        // than find those written in the first round.
        startSim(unit);
        for (const QStringList& block : blocks) {
            const CliRun run = cli(QStringList{"write-block"} << block << source);
            EXPECT_EQ(run.status, 0) << form << ": " << run.err;
            EXPECT_TRUE(has(run, block.join(QLatin1Char(' ')).toStdString() +
                                     ": записан, сигнатура совпадает"))
                << form << ": " << run.out;
        }
        const QString copy = dir.filePath(QStringLiteral("copy.bin"));
        // Put back to defaults in both rounds: the pattern of table 2 can then come from the unit
        // alone, not from an earlier read.
        writeFile(copy, defaultImage());
        const CliRun run = cli({"read-block", "table", "2", copy});
        EXPECT_EQ(run.status, 0) << form << ": " << run.err;
        EXPECT_EQ(readFile(copy).mid(table2At, 1408), image.mid(table2At, 1408)) << form;
    }
}

TEST_F(BlockCommandsTest, TablesErrorTablesAndRelaysGoThereAndBackAndVerify) {
    startSim();
    QByteArray image = imageWithTables(7, 3, 1);
    // A count of 2 with the rows F6 00 96 and 19 00 05, 7 bytes together.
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
    // Checks the four written blocks and the untouched ones in one go, by signature; the reads
    // below then compare the bytes themselves.
    CliRun run = cli({"verify", source});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // Read into a file of other bytes: each block lands in its place and nowhere else.
    const QByteArray other(imageSize, '\x5A');
    const QString target = dir.filePath(QStringLiteral("target.bin"));
    writeFile(target, other);
    // The blocks are read one after another into the same file, so a later read must also keep
    // what the earlier ones stored.
    for (const QStringList& block : blocks) {
        run = cli(QStringList{"read-block"} << block << target);
        EXPECT_EQ(run.status, 0) << run.err;
        // A table read is taken only once its signature is the unit's.
        const bool paged =
            block[0] == QStringLiteral("table") || block[0] == QStringLiteral("extended");
        // Because has() looks for the end of the line, this also fails when an error table or the
        // relays claim a signature check.
        EXPECT_TRUE(has(run, block.join(QLatin1Char(' ')).toStdString() + ": прочитан" +
                                 (paged ? ", сигнатура совпадает" : "")))
            << run.out;
    }
    QByteArray expected = other;
    expected.replace(table2At, 1408, image.mid(table2At, 1408));
    expected.replace(extended5At, 1408, image.mid(extended5At, 1408));
    // The full 128 bytes are compared, not just the 7 that the row count covers.
    expected.replace(errors3At, 128, image.mid(errors3At, 128));
    expected.replace(relaysAt, 128, image.mid(relaysAt, 128));
    EXPECT_EQ(readFile(target), expected);
}

// An erased error table in the unit and in a file: verify calls them the same and an emptied
// one different, a read keeps the erased bytes so the image comparison finds nothing, and
// write-block sends nothing the unit would refuse.
TEST_F(BlockCommandsTest, AnErrorTableNeverWrittenIsTakenAsTheUnitHoldsIt) {
    QByteArray image = defaultImage();
    // With 0xFF throughout, the count byte reads 255, which no real table can have: 42 rows take 1
    // + 3 * 42 = 127 of the block's 128 bytes, and a 43rd would not fit.
    image.replace(errors3At, 128, QByteArray(128, '\xFF'));
    const QString unitImage = dir.filePath(QStringLiteral("unit.bin"));
    writeFile(unitImage, image);
    startSim({QStringLiteral("--image"), unitImage});

    CliRun run = cli({"verify", unitImage});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(has(run, "errors 3: совпадает")) << run.out;

    QByteArray emptied = image;
    // Only the count changes, from 255 to 0; the bytes behind it stay 0xFF. That is why diff-image
    // reports exactly one byte further down.
    emptied[errors3At] = 0;
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    writeFile(file, emptied);
    run = cli({"verify", file});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(has(run, "errors 3: не совпадает")) << run.out;
    run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 4) << run.err;
    // The whole output is compared, so a second differing block would fail the test as well.
    EXPECT_EQ(run.out, "Инструментальные погрешности канала 3: 1 байт\n");

    run = cli({"read-block", "errors", "3", file});
    EXPECT_EQ(run.status, 0) << run.err;
    // The read has to put the 0xFF back over the 0 in the count byte instead of storing an emptied
    // table.
    EXPECT_EQ(readFile(file), image) << "stored as the unit holds it";
    run = cli({"diff-image", file});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // Status 5 is for a file that cannot be used. The same file passed the comparison just before:
    // an erased table can be compared and stored, but not sent.
    run = cli({"write-block", "errors", "3", file});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("errors 3 in " + file.toStdString() +
                           " was never written (row count 255); the unit takes tables of 0 to "
                           "42 rows, nothing was sent"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(file), image);
}

TEST_F(BlockCommandsTest, ATableReadWritesTheFileOnlyWhenEveryPageCameWholeAndSigns) {
    struct Case {
        const char* fault;
        int status;
        std::string says;
    };
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    // Status 3 stands for a missing answer, 4 for one that came but refuses or is too short. With
    // CMD61 dropped, the pages do arrive, yet without a signature to check them by, the file must
    // stay as it was. One retry makes the \"2 tries\" of the third case.
    const std::vector<Case> cases{
        {"short-table-page:4", 4, "answer to CMD60 (table 2, page 4) too short"},
        {"drop-command:61", 3,
         "table 2 was read but could not be verified; the file was not changed: no answer to "
         "CMD61 (table 2)"},
        {"drop-command:60", 3, "no answer to CMD60 (table 2, page 1) after 2 tries"},
        {"error-answer:60", 4, "unit refused CMD60 (table 2, page 1)"},
    };
    for (const Case& c : cases) {
        startSim({QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        // Filled with 0x5A again for each case, so even a partly stored table would show in the
        // comparison below.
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
    CliRun run = cli({"--timeout", "200", "--retries", "1", "write-block", "table", "2", file});
    EXPECT_EQ(run.status, 0) << run.err;

    // The page byte of an answer is not looked at: the signature proves the table.
    startSim({QStringLiteral("--fault"), QStringLiteral("wrong-table-page:5")});
    QByteArray image = defaultImage();
    // Byte 3 of page 5, since four pages of 128 bytes lie before it. The mark sits in the very
    // page whose answer carries a wrong number: a tool that sorted pages by that number would
    // misplace it.
    image[table2At + 4 * 128 + 3] = 0x77;
    writeFile(file, image);
    run = cli({"write-block", "table", "2", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run, "table 2: записан, сигнатура совпадает")) << run.out;
    // With the filler back in the file, the table compared below must have come from the unit.
    writeFile(file, QByteArray(imageSize, '\x5A'));
    run = cli({"read-block", "table", "2", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(file).mid(table2At, 1408), image.mid(table2At, 1408));
}

TEST_F(BlockCommandsTest, TheClockIsReadAndSetFromThisComputer) {
    startSim();
    // Anchored at both ends, so the output must be one time stamp and a newline with nothing
    // around it.
    const QRegularExpression stamp(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\n$"));
    for (const char* command : {"clock", "sync-clock"}) {
        const CliRun run = cli({command});
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        const auto match = stamp.match(QString::fromStdString(run.out));
        // An assertion rather than an expectation, because the captured text is used right after
        // it.
        ASSERT_TRUE(match.hasMatch()) << command << ": " << run.out;
        const QDateTime shown =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The stamp is read as local time, like the current time it is compared with. Ten seconds
        // either way leave room for the tool to start, talk to the unit and end.
        EXPECT_LT(std::abs(shown.secsTo(QDateTime::currentDateTime())), 10) << command;
    }
}

// The unit's answer comes after the tool stopped waiting: CMD98 went out once (a resend would
// have the unit work CD2 out again), and the constants read back show the CD2 it holds now.
TEST_F(BlockCommandsTest, AMinimumHumidityAnsweredLateIsSentOnceAndTheUnitsCd2Shown) {
    // The delay of 1500 is well beyond the --timeout of 300 used below, so the tool gives up
    // before the answer comes.
    startSim({QStringLiteral("--fault"), QStringLiteral("late:98:1500")});
    // The unit needs a reading of the channel before it can work out CD2; without this step the
    // command would be refused for lack of data instead of timing out.
    ASSERT_EQ(cli({"watch", "--seconds", "1", "--query"}).status, 0);
    const CliRun run = cli({"--timeout", "300", "min-humidity", "1", "0"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("no answer to CMD98 (minimum humidity); it was sent once"),
              std::string::npos)
        << run.err;
    // The words \"unit holds\" set this value, read back from the unit, apart from the plain
    // \"CD2=\" of an answer that came in time. The decimal is optional, with one digit at most.
    const QRegularExpression cd2(QStringLiteral("^unit holds CD2=\\d+(\\.\\d)? пФ\\n$"));
    EXPECT_TRUE(cd2.match(QString::fromStdString(run.out)).hasMatch()) << run.out;
}

// The same command is run before and after the first reading, then with values at and beyond the
// upper limit.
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
    // 100 passes the argument check and reaches the unit, which finds that CD2 would be negative:
    // status 4. 100.01 and channel 9 below are refused as arguments, with status 1.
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
    // For a sensor, CMD53 writes, CMD54 reads and CMD55 asks for the signature; for an error table
    // CMD62 writes and CMD64 asks for the signature. A failure at the signature step is worded
    // \"was sent but could not be verified\", because by then the unit may already hold the new
    // block.
    const std::vector<Case> cases{
        {"error-answer:53",
         {"write-block", "sensor", "1", file},
         4,
         "unit refused CMD53 (sensor 1)"},
        {"drop-command:67", {"verify", file}, 3, "no answer to CMD67 (common)"},
        {"drop-command:55",
         {"write-block", "sensor", "4", file},
         3,
         "sensor 4 was sent but could not be verified: no answer to CMD55 (sensor 4)"},
        {"error-answer:64",
         {"write-block", "errors", "2", file},
         4,
         "errors 2 was sent but could not be verified: unit refused CMD64 (errors 2)"},
        // Cut to its channel byte, this answer is its request's very bytes: only with the drop
        // of the echo off is it taken for the malformed answer it is.
        {"short-answer:54",
         {"--no-drop-echo", "read-block", "sensor", "1", file},
         4,
         "not of the block's format"},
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
        // The short timeout and the single retry keep the cases with dropped commands quick.
        const CliRun run = cli(QStringList{"--timeout", "200", "--retries", "1"} << c.arguments);
        EXPECT_EQ(run.status, c.status) << c.fault << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
        // Whatever the command was, its failure must leave the file's bytes alone.
        EXPECT_EQ(readFile(file), defaultImage()) << c.fault;
    }
}

// Whatever a unit puts into its acknowledgement, the write is taken as written once the
// block's signature says the unit holds it, and as not written when it does not.
TEST_F(BlockCommandsTest, EveryFormOfAcknowledgementEndsInTheBlocksSignature) {
    // An acknowledgement is a function of the request's data, where byte 0 is the table or channel
    // and byte 1 the page or row count.
    struct Form {
        const char* name;
        AckingUnit::Ack ack;
    };
    const std::vector<Form> forms{
        {"no data", [](const Bytes&) { return Bytes{}; }},
        // A table page's number; an error table's count.
        {"one byte", [](const Bytes& request) { return Bytes{request[1]}; }},
        {"echo of the request", [](const Bytes& request) { return request; }},
        {"the number in front", [](const Bytes& request) { return Bytes{request[0]}; }},
    };
    QByteArray image = imageWithTables(5, 11, 3);
    const QByteArray errors = QByteArray::fromHex("02F6009619"
                                                  "0005");
    image.replace(errors3At, errors.size(), errors);
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeFile(source, image);
    for (const Form& form : forms) {
        for (const QStringList& block : {QStringList{"table", "2"}, QStringList{"extended", "5"},
                                         QStringList{"errors", "3"}}) {
            const std::string name = block.join(QLatin1Char(' ')).toStdString();
            // A new unit for each write, starting from the default image: a matching signature can
            // then not be owed to an earlier form's write.
            AckingUnit unit(form.ack);
            ASSERT_FALSE(unit.portPath().isEmpty());
            const CliRun run =
                unit.run(settingsFile, QStringList{"write-block"} << block << source);
            EXPECT_EQ(run.status, 0) << form.name << ", " << name << ": " << run.err;
            EXPECT_TRUE(has(run, name + ": записан, сигнатура совпадает"))
                << form.name << ": " << run.out;
        }
    }
    AckingUnit forgetful([](const Bytes&) { return Bytes{}; });
    // Bytes 256 to 383 of table 2 keep their defaults while the tool gets its acknowledgement for
    // them as for the others. Just the signature can tell, and the outcome is status 4 with the
    // block reported as written but not matching.
    forgetful.forgetPage = 3;
    const CliRun run = forgetful.run(settingsFile, {"write-block", "table", "2", source});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(has(run, "table 2: записан, сигнатура не совпадает")) << run.out;
}

// A block goes into or out of one whole image only: a short file would take the block
// zero-filled up to it (and give an all-zero table to the unit), a long one would stay long.
TEST_F(BlockCommandsTest, AFileThatIsNotOneWholeImageIsRefusedAndLeftAsItWas) {
    startSim();
    const QString shortFile = dir.filePath(QStringLiteral("short.bin"));
    const QString longFile = dir.filePath(QStringLiteral("long.bin"));
    writeFile(shortFile, defaultImage().left(1000));
    // Three bytes too many, 28163 in place of 28160; the error text names this size.
    writeFile(longFile, defaultImage() + QByteArray(3, '\x01'));
    struct Case {
        QStringList arguments;
        QString file;
        std::string size;
    };
    // Reading into a file and writing from it are both tried, with the short file and with the
    // long one.
    const Case cases[] = {
        {{"read-block", "sensor", "3", shortFile}, shortFile, "1000"},
        {{"write-block", "table", "3", shortFile}, shortFile, "1000"},
        {{"read-block", "table", "2", longFile}, longFile, "28163"},
        {{"write-block", "common", longFile}, longFile, "28163"},
    };
    for (const Case& c : cases) {
        // Taken before the run, so the comparison at the end of the loop shows a file that was
        // cut, filled up or rewritten.
        const QByteArray before = readFile(c.file);
        const CliRun run = cli(c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.status, 5) << name << ": " << run.out;
        EXPECT_NE(run.err.find(c.file.toStdString() + " is " + c.size +
                               " bytes, not the 28160 bytes of an image"),
                  std::string::npos)
            << name << ": " << run.err;
        EXPECT_EQ(readFile(c.file), before) << name;
    }
    // Nothing reached the unit: it still holds what a default file holds.
    const CliRun run = cli({"verify"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// A settings file kept elsewhere behind a link stays so: the link's target is what changes.
TEST_F(BlockCommandsTest, ThroughALinkTheTargetIsWrittenAndTheLinkStays) {
    startSim();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kept")));
    const QString target = dir.filePath(QStringLiteral("kept/unit.bin"));
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    const QByteArray other(imageSize, '\x5A');
    writeFile(target, other);
    ASSERT_TRUE(QFile::link(target, link));
    // The tool is expected to name the file it really wrote, not the link it was given.
    const std::string wrote = "wrote " + target.toStdString();

    CliRun run = cli({"read-block", "sensor", "3", link});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(wrote), std::string::npos) << run.out;
    QByteArray expected = other;
    // The simulator holds the default settings, so its sensor 3 block is the default one.
    expected.replace(sensor3At, 128, defaultImage().mid(sensor3At, 128));
    EXPECT_EQ(readFile(target), expected);
    // Replacing the file by renaming a new one onto the given path would turn the link into a
    // plain file; this and the check of the target rule that out.
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    run = cli({"read-image", link});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(wrote), std::string::npos) << run.out;
    EXPECT_EQ(readFile(target), defaultImage());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Has to come before fresh.bin is made in the same folder, since the list must hold unit.bin
    // alone.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("kept"))).entryList(QDir::Files),
              QStringList{QStringLiteral("unit.bin")})
        << "no temporary left beside the target";

    // A link to a file not there yet makes it in the folder the link names ...
    const QString fresh = dir.filePath(QStringLiteral("kept/fresh.bin"));
    const QString toFresh = dir.filePath(QStringLiteral("to-fresh.bin"));
    // The link may be made before its target exists; it dangles until the read below creates the
    // file.
    ASSERT_TRUE(QFile::link(fresh, toFresh));
    run = cli({"read-block", "common", toFresh});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(fresh), defaultImage());
    EXPECT_TRUE(QFileInfo(toFresh).isSymLink());

    // ... but a folder missing at the other end is not made: the link is refused, by its path.
    const QString nowhere = dir.filePath(QStringLiteral("not mounted/unit.bin"));
    const QString toNowhere = dir.filePath(QStringLiteral("to-nowhere.bin"));
    ASSERT_TRUE(QFile::link(nowhere, toNowhere));
    // A single block and a whole image are both tried, since both are written through the link.
    for (const QStringList& arguments :
         {QStringList{"read-block", "common", toNowhere}, QStringList{"read-image", toNowhere}}) {
        run = cli(arguments);
        EXPECT_EQ(run.status, 5) << run.out;
        EXPECT_NE(run.err.find(nowhere.toStdString()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    }
    // A folder made here would hide that the place the link points to is absent, and the settings
    // would end up somewhere else.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("not mounted"))));
    EXPECT_TRUE(QFileInfo(toNowhere).isSymLink());
}

// The cases are a missing block or number, numbers beyond 1 to 8, a name that is no block, and too
// many or too few arguments. Status 1 marks a wrong command line, unlike the 3 and 4 of a failed
// exchange with the unit.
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

// The help of read-block is worded by hand; the list of blocks is what it must keep up with.
TEST_F(BlockCommandsTest, EveryBlockOfTheListIsOfferedByTheHelpAndTheUsage) {
    // The commands below do not need a unit, but cli() takes the port's path from the simulator.
    startSim();
    const CliRun help = cli({QStringLiteral("--help")});
    const CliRun usage = cli({QStringLiteral("read-block")});
    for (const BlockDescriptor& block : kBlockDescriptors) {
        // Numbered blocks must appear with their placeholder, as in \"sensor N\", the others by
        // name alone. A block added to kBlockDescriptors without a word in the help makes this
        // test fail.
        const std::string named = std::string(block.name) + (block.numbered ? " N" : "");
        EXPECT_NE(help.out.find(named), std::string::npos) << named;
        EXPECT_NE(usage.err.find(named), std::string::npos) << named << usage.err;
    }
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // Qt's event handling needs an application object, so the program has its own main and creates
    // it before the tests run; it lives until they have ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
