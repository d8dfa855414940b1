/*
 * Checks the network side of the port code at three levels: command runs through ser2net to the
 * simulator, a UnitLine in this process over the same kind of gateway, and the port alone against
 * sockets the tests script themselves. With ser2net, bytes travel over TCP to the gateway and over
 * a pty to the simulator, so the simulator starts first and the gateway is stopped first. Tests
 * that need ser2net are skipped when it cannot run. The port tests need nothing but loopback
 * sockets.
 */
#include "app/platform/qt_port_by_name.h"
#include "app/platform/qt_timer_factory.h"
#include "cli/cli_run.h"
#include "core/link/serial_link.h"
#include "core/protocol/unit_line.h"
#include "fake_platform.h"
#include "fake_prompts.h"
#include "ser2net_process.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tl7r {
namespace {

using Mode = test::Ser2NetProcess::Mode;
constexpr int kImageSize = 28160;

QByteArray patternImage() {
    QByteArray image(kImageSize, '\0');
    for (int i = 0; i < kImageSize; ++i) {
        // The product alone would repeat every 256 bytes; i / 128 makes each block of 128 differ
        // from the others. Block 0 starts with 3, block 1 with 132 and block 2 with 5, so a block
        // in the wrong place shows in the comparison.
        image[i] = static_cast<char>((i * 7 + i / 128 + 3) & 0xFF);
    }
    return image;
}

// A short write counts as a failure. The file is closed on return, so a program started afterwards
// finds it complete.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a comparison with the pattern fails plainly.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The speed ser2net has set on the pty, as the simulator sees it.
speed_t ptySpeed(const QString& path) {
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    termios settings{};
    // A failed query gives 0, which equals none of the speeds the tests compare with.
    const speed_t speed = ::tcgetattr(fd, &settings) == 0 ? cfgetospeed(&settings) : 0;
    ::close(fd);
    return speed;
}

// Each test of this fixture runs once per gateway mode, with its own folder, simulator and
// gateway.
class GatewayAgainstSimTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("tl7r.ini"));
        ASSERT_TRUE(
            writeFile(settingsFile, "[General]\nSettingsPath=" + dir.path().toUtf8() + "\n"));
    }

    // The simulator paced at 115200 Bd behind ser2net; false (with the test skipped) when the
    // gateway cannot run here.
    bool start(Mode mode, const QString& gatewayLine, QStringList simArguments = {}) {
        // The speed is appended to the caller's arguments, so each simulator started here is
        // paced.
        sim = std::make_unique<test::SimProcess>(simArguments << QStringLiteral("--baud")
                                                              << QStringLiteral("115200"));
        if (sim->portPath().isEmpty()) {
            ADD_FAILURE() << "simulator did not start";
            return false;
        }
        gateway = std::make_unique<test::Ser2NetProcess>(sim->portPath(), mode, gatewayLine);
        // A gateway that cannot run is no test failure: its reason stays in failure() and the
        // caller skips with it.
        return gateway->failure().isEmpty();
    }

    // Port and speed go before the command and its arguments, so tests pass just the command.
    test::CliRun cli(const QStringList& arguments) const {
        return test::RunCli(settingsFile,
                            QStringList{QStringLiteral("--port"), gateway->url(),
                                        QStringLiteral("--baud"), QStringLiteral("115200")}
                                << arguments);
    }

    QTemporaryDir dir;
    QString settingsFile;
    // The gateway goes first: it holds the simulator's pty.
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<test::Ser2NetProcess> gateway;

    void TearDown() override {
        gateway.reset();
        sim.reset();
    }
};

TEST_P(GatewayAgainstSimTest, TheWholeImageIsReadAndATableWrittenThroughTheGateway) {
    const QString unitImage = dir.filePath(QStringLiteral("unit.bin"));
    ASSERT_TRUE(writeFile(unitImage, patternImage()));
    if (!start(GetParam(), QStringLiteral("115200n81"), {QStringLiteral("--image"), unitImage})) {
        GTEST_SKIP() << gateway->failure().toStdString();
    }
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    test::CliRun run = cli({QStringLiteral("read-image"), copy});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(copy), patternImage()) << "every page in its place, 0xFF and CR included";

    QByteArray source = patternImage();
    for (int i = 0; i < 1408; ++i) {
        // Table 2 takes bytes 1408 to 2815. The values run from 0xFF down to 0xF9 and start again,
        // giving 202 bytes of 0xFF. Telnet uses that value as its command byte, so in RFC 2217
        // mode each has to be doubled on the way and restored.
        source[1408 + i] = static_cast<char>(0xFF - (i % 7)); // table 2, rich in 0xFF
    }
    const QString sourceFile = dir.filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(sourceFile, source));
    run = cli(
        {QStringLiteral("write-block"), QStringLiteral("table"), QStringLiteral("2"), sourceFile});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("table 2: записан, сигнатура совпадает\n"), std::string::npos)
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, GatewayAgainstSimTest,
                         ::testing::Values(Mode::Raw, Mode::Rfc2217),
                         [](const ::testing::TestParamInfo<Mode>& param) {
                             // GoogleTest builds the test names from this, so it must be unique
                             // and made of letters, digits or underscores.
                             return param.param == Mode::Raw ? "Raw" : "Rfc2217";
                         });

// The line the configurator runs over an RFC 2217 gateway, in this process.
struct NetworkLine {
    NetworkLine() { line.unitAddress().set("1"); }

    // True once the request has its answer.
    bool asks(std::uint8_t command) {
        // submit only hands the request over; the answer comes while waitFor runs the event loop.
        // A stop ends the wait as well, so a request that fails early does not cost the full 10
        // seconds.
        bool answered = false;
        bool stopped = false;
        ExchangeRequest request;
        request.command = command;
        request.onAnswer = [&answered](const Answer&) { answered = true; };
        request.onStop = [&stopped](const ExchangeStop&) { stopped = true; };
        line.submit(std::move(request));
        test::waitFor([&] { return answered || stopped; }, 10000);
        return answered;
    }

    test::FakePrompts prompts;
    test::FakeClock clock;
    app::QtTimerFactory timers;
    app::QtPortByName port;
    // Built from the members above, so it stays last: it is then constructed after them and
    // destroyed before them.
    UnitLine line{UnitLine::Parts{port, timers, prompts, clock}};
};

// The gateway's own setting of the line is not the one the configurator needs; opening sets
// it, and opening again at another speed changes it. The unit answers at 115200 only.
TEST(Rfc2217GatewayTest, TheGatewaysLineFollowsTheSpeedTheLineIsOpenedAt) {
    auto sim = std::make_unique<test::SimProcess>(QStringList{"--baud", "115200"});
    ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    // Starts at 9600, which is neither of the speeds opened below, so a match on the pty can come
    // only from the open.
    auto gateway = std::make_unique<test::Ser2NetProcess>(sim->portPath(), Mode::Rfc2217,
                                                          QStringLiteral("9600n81"));
    if (!gateway->failure().isEmpty()) {
        GTEST_SKIP() << gateway->failure().toStdString();
    }
    {
        // The inner block destroys the line and its port before the gateway and the simulator are
        // stopped.
        NetworkLine net;
        const std::string url = gateway->url().toStdString();
        const PortOpenResult first = net.line.open(url, "19200");
        ASSERT_TRUE(first) << PortOpenFailureText(first);
        EXPECT_EQ(ptySpeed(sim->portPath()), B19200);
        EXPECT_FALSE(net.asks(50)) << "the unit hears noise at another speed";

        // Opened again without a close in between, so the open itself has to replace the earlier
        // connection and speed.
        const PortOpenResult second = net.line.open(url, "115200");
        ASSERT_TRUE(second) << PortOpenFailureText(second);
        EXPECT_EQ(ptySpeed(sim->portPath()), B115200);
        EXPECT_TRUE(net.asks(81));
        EXPECT_GE(net.port.roundTripMs(), 0);
        EXPECT_TRUE(net.prompts.shown.empty());
    }
    gateway.reset();
    sim.reset();
}

// Each speed of a scan is set on the gateway's line; the units answer at theirs only. The wait
// is generous, as a loaded machine slows the simulator.
TEST(Rfc2217GatewayTest, AScanAcrossSpeedsFindsTheUnitsOfABusAtTheirs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("tl7r.ini"));
    ASSERT_TRUE(writeFile(settingsFile, "[General]\n"));
    auto sim =
        std::make_unique<test::SimProcess>(QStringList{"--units", "1,17", "--baud", "115200"});
    ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    auto gateway = std::make_unique<test::Ser2NetProcess>(sim->portPath(), Mode::Rfc2217,
                                                          QStringLiteral("9600n81"));
    if (!gateway->failure().isEmpty()) {
        GTEST_SKIP() << gateway->failure().toStdString();
    }
    // Nine addresses are tried at two speeds. The run starts at 9600, so units that answer at
    // 115200 are found only if the scan changes the gateway's line.
    const test::CliRun run = test::RunCli(
        settingsFile, QStringList{"--port", gateway->url(), "--baud", "9600", "scan", "--addresses",
                                  "0-2,4-6,16-18", "--bauds", "9600,115200", "--wait", "250"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string unit =
        ": identifier TL7-RBO-SIM-000-V07, version 7, firmware date 14.03.24\n";
    // Compared as a whole, so a unit reported twice, at 9600 or at an address without one would
    // fail the test too.
    EXPECT_EQ(run.out, "address 1, baud 115200" + unit + "address 17, baud 115200" + unit);
    gateway.reset();
    sim.reset();
}

// A gateway of the test's own on 127.0.0.1: takes one connection, answers what it is sent
// first with a script, and drops the connection when told to.
class ScriptedGateway {
public:
    // The port number is left at 0, so the system picks a free one and getsockname reads it back
    // for url(). Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    explicit ScriptedGateway(std::vector<std::uint8_t> answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            // No thread has been started here; the destructor copes with that through joinable().
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedGateway() {
        // The thread is joined before the listener is closed, so it never polls a descriptor that
        // is gone.
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    ScriptedGateway(const ScriptedGateway&) = delete;
    ScriptedGateway& operator=(const ScriptedGateway&) = delete;

    std::string url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    // Sets a flag only; the thread closes the connection when its current poll of at most 20 ms is
    // over.
    void drop() { drop_ = true; }

private:
    // Short polls only, so the thread always sees quit_ soon and the test ends by itself. A
    // connection the kernel took is accepted even when the drop is already asked for, so the
    // client always sees its connection end.
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        // poll returns 0 on a timeout, so a waiting client or an error ends the loop.
        while (!quit_ && ::poll(&waiting, 1, 20) == 0) {
        }
        if (quit_) {
            return;
        }
        const int connection = ::accept(listener_, nullptr, nullptr);
        pollfd reading{connection, POLLIN, 0};
        bool answered = false;
        while (!drop_ && !quit_) {
            if (::poll(&reading, 1, 20) > 0) {
                std::uint8_t buffer[256];
                // Zero means the client closed its side, a negative value an error; both end the
                // service.
                if (::read(connection, buffer, sizeof buffer) <= 0) {
                    break;
                }
                // The first bytes from the client trigger the script, whatever they are, and it is
                // sent once. With an empty script the gateway just reads.
                if (!answered && !answer_.empty()) {
                    answered = ::write(connection, answer_.data(), answer_.size()) > 0;
                }
            }
        }
        ::close(connection);
    }

    std::vector<std::uint8_t> answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Written by the test's thread and read by the serving one, hence atomic, as is quit_.
    std::atomic<bool> drop_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// Keeps every reported fault, so a test can check how often a loss was told as well as its text.
class CountingListener : public SerialPortListener {
public:
    void onBytesAvailable() override {}
    void onPortFault(const std::string& reason) override { faults.push_back(reason); }
    std::vector<std::string> faults;
};

TEST(NetworkPortTest, AGatewayThatRefusesTheComPortOptionFailsTheOpenSayingWhy) {
    using namespace telnet;
    for (const std::uint8_t verb : {kDont, kWont}) {
        // A fresh gateway for each refusal, as one serves a single connection and sends its script
        // once.
        ScriptedGateway gateway({kIac, verb, kComPortOption});
        app::QtPortByName port;
        const PortOpenResult opened = port.open(gateway.url("rfc2217"), 19200);
        EXPECT_EQ(opened.failure, PortOpenFailure::Other);
        EXPECT_EQ(PortOpenFailureText(opened),
                  "Не удалось открыть порт (шлюз не управляет линией по RFC 2217, скорость "
                  "порта не задать)");
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(NetworkPortTest, AMalformedOrUnreachableGatewayFailsTheOpenAtOnce) {
    app::QtPortByName port;
    QElapsedTimer clock;
    clock.start();
    // Port 0 lies outside the accepted range, so the open fails with a reason that names the
    // range.
    const PortOpenResult malformed = port.open("tcp://127.0.0.1:0", 19200);
    EXPECT_EQ(malformed.failure, PortOpenFailure::Other);
    EXPECT_NE(malformed.reason.find("от 1 до 65535"), std::string::npos) << malformed.reason;

    std::string closedPort;
    {
        // Takes a free port and gives it up at the end of the block. That leaves a number on which
        // nobody listens, so loopback refuses the connection straight away.
        ScriptedGateway gone({});
        closedPort = gone.url("tcp");
    }
    const PortOpenResult refused = port.open(closedPort, 19200);
    EXPECT_EQ(refused.failure, PortOpenFailure::Unreachable) << refused.reason;
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_FALSE(port.isOpen());
    // The time covers both opens, so neither can have waited out the connect limit.
    EXPECT_LT(clock.elapsed(), app::QtNetworkPort::kConnectWaitMs);
}

// A gateway that takes no connection (switched off, its cable out) is waited for once; the
// opens that follow, as the keeper retries, answer at once while the system goes on knocking,
// and the first one after the gateway is back connects.
TEST(NetworkPortTest, ASilentGatewayIsWaitedForOnceAndTakenWhenItAnswers) {
    // A listener whose one place in the queue is taken drops every further SYN unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    // This connection is completed by the kernel without an accept and fills the queue.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    app::QtPortByName port;
    QElapsedTimer clock;
    clock.start();
    const PortOpenResult first = port.open(url, 19200);
    EXPECT_EQ(first.failure, PortOpenFailure::Unreachable) << first.reason;
    // The 100 ms are slack for timers that fire a little early.
    EXPECT_GE(clock.elapsed(), app::QtNetworkPort::kConnectWaitMs - 100);
    clock.restart();
    const PortOpenResult again = port.open(url, 19200);
    EXPECT_EQ(again.failure, PortOpenFailure::Unreachable) << again.reason;
    EXPECT_LT(clock.elapsed(), 1000) << "a retry must not freeze the window again";

    // Accepting takes the filler out of the queue, which makes room for the port's connection.
    const int taken = ::accept(listener, nullptr, nullptr); // the gateway answers again
    // Each pass tries the open again. The system repeats an unanswered SYN at growing intervals,
    // so success may take several seconds.
    EXPECT_TRUE(test::waitFor([&port, &url] { return port.open(url, 19200).ok(); }, 15000));
    EXPECT_TRUE(port.isOpen());
    port.close();
    ::close(taken);
    ::close(filler);
    ::close(listener);
}

// The far end gone is a lost port: told once, and the port closed, as an unplugged adapter.
TEST(NetworkPortTest, AConnectionDroppedByTheGatewayIsOneFaultAndClosesThePort) {
    for (const char* scheme : {"tcp", "rfc2217"}) {
        using namespace telnet;
        // Plain TCP needs no negotiation, so its script is empty. The RFC 2217 one accepts the
        // option and confirms the speed: the bytes 0, 0, 0x4B, 0 are 0x4B00, or 19200, the speed
        // asked for below.
        ScriptedGateway gateway(std::string(scheme) == "tcp"
                                    ? std::vector<std::uint8_t>{}
                                    : std::vector<std::uint8_t>{kIac, kDo, kComPortOption, kIac,
                                                                kSb, kComPortOption, 101, 0, 0,
                                                                0x4B, 0, kIac, kSe});
        app::QtPortByName port;
        CountingListener listener;
        port.setListener(&listener);
        const PortOpenResult opened = port.open(gateway.url(scheme), 19200);
        ASSERT_TRUE(opened) << scheme << ": " << opened.reason;
        // A complete request whose last byte brings the sum to zero: 0x01 + 0x32 + 0xCD = 0x100.
        const std::uint8_t request[] = {':', '0', '1', '3', '2', 'C', 'D', '\r', '\n'};
        EXPECT_TRUE(port.write(request, sizeof request));
        gateway.drop();
        test::waitFor([&] { return !listener.faults.empty(); }, 5000);
        test::waitFor([] { return false; }, 100); // any echo of the same loss
        // Comparing the whole list also fails on a second report that came during the extra 100
        // ms.
        EXPECT_EQ(listener.faults, std::vector<std::string>{"сервер порта закрыл соединение"})
            << scheme;
        EXPECT_FALSE(port.isOpen()) << scheme;
        // The listener is declared after the port and so destroyed before it; the port must not
        // keep its address.
        port.setListener(nullptr);
    }
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // The ports and timers work through Qt's event loop, which needs the application object before
    // the first test.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
