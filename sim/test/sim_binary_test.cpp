// Runs the real simulator binary and talks to it through its pseudo-terminal, or through its
// TCP socket on 127.0.0.1.
#include "line_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn() so that the
// simulator inherits the environment of the test.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An upper limit only: a wait ends as soon as its condition holds, so a generous value does not
// slow down passing tests.
constexpr auto ioTimeout = 2s;
// How long a unit that does not answer is listened to: the simulator, unpaced, answers
// within a millisecond or two.
constexpr auto silenceWait = 300ms;

// Reads from fd until `done` holds for what was read, or the time-out passes.
template <typename Done>
std::string readUntil(int fd, Done done, Clock::duration timeout = ioTimeout) {
    std::string text;
    // Fixed once for the whole call, so bytes that trickle in cannot keep extending the wait.
    const auto deadline = Clock::now() + timeout;
    while (!done(text)) {
        // Rounded up, because a remainder of 0.4 ms cut down to 0 would end the wait before the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::array<char, 256> buffer{};
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        // End of data or a read error ends the wait early. What has arrived so far is still
        // returned, so the caller's comparison shows it on failure.
        if (n <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

bool hasLineEnd(const std::string& text) {
    return text.find('\n') != std::string::npos;
}

// Runs the simulator as a child process, with its standard input and output on pipes held here.
// The constructor reports failure only through started(), which a test must check before it goes
// on. The child is told to end when its input closes, so closeStdin() followed by waitForExit() is
// the orderly way out; the destructor kills and reaps a child that is still running, so a failed
// test leaves none behind.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& options) {
        int out[2];
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        // The child must not keep the test's ends of the pipes. With a copy of the writing end of
        // its own input still open, it would never see end of file there and closeStdin() would
        // not stop it.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        std::vector<std::string> args{TL7R_UNIT_SIM_BINARY, "--exit-on-stdin-eof"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so it is filled only after args is complete; a
        // later insertion could move the strings and leave the pointers dangling.
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            // After a failed spawn the value of pid_ is unspecified, so it is set back to the mark
            // for no child.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Closed here once the child has its copies. With out[1] still open in the test, reading
        // the output would not report end of data when the simulator ends.
        close(out[1]);
        close(in[0]);
        stdout_ = out[0];
        stdin_ = in[1];
    }

    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Waiting after the kill collects the child, which would otherwise stay behind as a
            // zombie until the test program ends.
            waitpid(pid_, nullptr, 0);
        }
        closeStdin();
        close(stdout_);
    }

    bool started() const { return pid_ > 0; }
    // The next line the simulator prints, its end included.
    std::string nextLine() {
        if (!hasLineEnd(pending_)) {
            // One read may bring several lines. The surplus stays in pending_ for the next call,
            // and the condition looks at old and new text together.
            pending_ += readUntil(
                stdout_, [this](const std::string& text) { return hasLineEnd(pending_ + text); });
        }
        const auto end = pending_.find('\n');
        if (end == std::string::npos) {
            // No whole line came in time: the partial text is handed out and pending_ emptied, so
            // the caller's check fails and shows what there was.
            return std::exchange(pending_, std::string{});
        }
        std::string line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        return line;
    }
    std::string firstLine() { return nextLine(); }
    void signal(int number) const { kill(pid_, number); }

    void closeStdin() {
        if (stdin_ >= 0) {
            close(stdin_);
            // Marks the pipe as closed. The destructor calls this again, and by then the number
            // could belong to another open file.
            stdin_ = -1;
        }
    }

    // Exit status once the process has ended within the time-out.
    std::optional<int> waitForExit() {
        const auto deadline = Clock::now() + ioTimeout;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been collected, so the destructor must no longer signal this
                // number, which the system may give to another process.
                pid_ = -1;
                // An end by signal is reported as -1, so it cannot pass for a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Without descriptors poll() is just a sleep of 10 ms between two looks.
            poll(nullptr, 0, 10);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stdin_ = -1;
    std::string pending_;
};

std::string ptyOf(SimProcess& sim) {
    const std::string first = sim.firstLine();
    // The prefix "PTY " is 4 characters long. In "PTY /dev/pts/7" the line end is at index 14, so
    // 10 characters from index 4 give /dev/pts/7. An empty result means that no port was
    // announced.
    return first.starts_with("PTY /dev/") ? first.substr(4, first.find('\n') - 4) : "";
}

// A port opened as the configurator opens it, at the speed given or as the pty stands.
int openPort(const std::string& port, std::optional<speed_t> speed = std::nullopt) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test.
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        return fd;
    }
    termios settings{};
    // Starts from the settings the port has now, so without a speed argument the one set by the
    // last user stays in force.
    tcgetattr(fd, &settings);
    // Raw mode turns off echo, line buffering and the translation of CR and LF, each of which
    // would change the frames or hold them back.
    cfmakeraw(&settings);
    if (speed) {
        cfsetspeed(&settings, *speed);
    }
    tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

std::size_t lineEnds(const std::string& text) {
    std::size_t ends = 0;
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++ends;
    }
    return ends;
}

// Sends the request and reads until `frames` line ends have come or the time-out passes.
std::string talk(int fd, const std::string& request, std::size_t frames = 1,
                 Clock::duration timeout = ioTimeout) {
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return "write failed";
    }
    return readUntil(
        fd, [frames](const std::string& t) { return lineEnds(t) >= frames; }, timeout);
}

// Command 50 is 0x32, so for address 1 this is the text :0132CD that other tests write out. The
// answer carries the data byte FF and reads :0132FFCE.
std::string statusRequest(std::uint8_t address) {
    return tl7r::sim::encodeFrame({address, 50, {}});
}

std::string statusAnswer(std::uint8_t address) {
    return tl7r::sim::encodeFrame({address, 50, {0xFF}});
}

// Reads until `frames` line ends have come: an echoing line gives two for one request.
std::string askUnit(const std::string& port, const std::string& request, std::size_t frames = 1,
                    Clock::duration timeout = ioTimeout) {
    const int fd = openPort(port);
    if (fd < 0) {
        return "open failed";
    }
    const std::string answer = talk(fd, request, frames, timeout);
    close(fd);
    return answer;
}

std::string linkTarget(const std::string& path) {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink() adds no terminating NUL, so the length comes from its result. A path that is
    // missing or not a link gives an empty string, which is how the test sees that the link is
    // gone.
    return n < 0 ? std::string{} : std::string(buffer.data(), static_cast<std::size_t>(n));
}

TEST(SimBinary, AnswersOverItsPtyAcrossReopensAndCleansUp) {
    // The process number in the name keeps test programs that run at the same time from sharing a
    // link.
    const std::string link = "/tmp/tl7r-unit-sim-test-" + std::to_string(getpid());
    SimProcess sim({"--link", link, "--baud", "115200"});
    ASSERT_TRUE(sim.started());

    const std::string first = sim.firstLine();
    ASSERT_TRUE(first.starts_with("PTY /dev/")) << first;
    const std::string port = first.substr(4, first.find('\n') - 4);
    EXPECT_EQ(linkTarget(link), port);

    EXPECT_EQ(askUnit(link, ":0132CD\r\n"), ":0132FFCE\r\n");
    EXPECT_EQ(askUnit(port, ":013300CC\r\n"), ":013300CC\r\n") << "port reopened";

    sim.closeStdin();
    EXPECT_EQ(sim.waitForExit(), 0);
    EXPECT_EQ(linkTarget(link), "") << "link removed at exit";
}

TEST(SimBinary, AnEchoingLineHandsTheRequestBackBeforeTheAnswer) {
    SimProcess sim({"--echo"});
    ASSERT_TRUE(sim.started());
    const std::string first = sim.firstLine();
    ASSERT_TRUE(first.starts_with("PTY /dev/")) << first;
    const std::string port = first.substr(4, first.find('\n') - 4);

    EXPECT_EQ(askUnit(port, ":0132CD\r\n", 2), ":0132CD\r\n:0132FFCE\r\n");
}

// The late answer comes after the answer to the request sent behind it; the acknowledgement
// has the form asked for.
TEST(SimBinary, ALateAnswerLetsOtherTrafficPassAndKeepsItsForm) {
    struct Case {
        std::vector<std::string> options;
        std::string lateAnswer;
    };
    // Command 65 is 0x41, followed by 20 zero data bytes. The sum is 0x42, so the LRC is BE, and
    // it is the same in the form without data, as zeros add nothing.
    const std::string writeCommon = ":0141" + std::string(40, '0') + "BE\r\n";
    const std::vector<Case> cases{
        {{"--ack-form", "none", "--fault", "late:65:300"}, ":0141BE\r\n"},
        {{"--ack-form=echo", "--fault=late:65:300"}, writeCommon},
    };
    for (const auto& c : cases) {
        SimProcess sim(c.options);
        ASSERT_TRUE(sim.started());
        const std::string first = sim.firstLine();
        ASSERT_TRUE(first.starts_with("PTY /dev/")) << first;
        const std::string port = first.substr(4, first.find('\n') - 4);

        const auto sent = Clock::now();
        // Both requests go out in one write, the delayed one first, so the swapped order of the
        // answers can only come from the delay.
        EXPECT_EQ(askUnit(port, writeCommon + ":0132CD\r\n", 2), ":0132FFCE\r\n" + c.lateAnswer)
            << c.options.at(1);
        // The clock was read before sending, so a slow machine can only lengthen the measured time
        // and not fail the test.
        EXPECT_GE(Clock::now() - sent, 300ms);
    }
}

// Each unit answers at its own address only and keeps its own memory.
TEST(SimBinary, ABusAnswersAtItsUnitsAddressesOnly) {
    using tl7r::sim::encodeFrame;
    SimProcess sim({"--units", "1,5,17"});
    ASSERT_TRUE(sim.started());
    const std::string port = ptyOf(sim);
    ASSERT_FALSE(port.empty());
    const int fd = openPort(port);
    ASSERT_GE(fd, 0);

    for (const std::uint8_t address : {1, 5, 17}) {
        EXPECT_EQ(talk(fd, statusRequest(address)), statusAnswer(address)) << int{address};
    }
    EXPECT_EQ(talk(fd, statusRequest(3), 1, silenceWait), "") << "no unit at 3";

    // A page written to unit 5 changes its image's signature and no other's.
    std::vector<std::uint8_t> page(1 + 128, 0x00);
    // The page consists of its number, 0 here, and 128 data bytes; the acknowledgement returns the
    // number alone.
    EXPECT_EQ(talk(fd, encodeFrame({5, 86, page})), encodeFrame({5, 86, {0}}));
    std::vector<std::vector<std::uint8_t>> signatures;
    for (const std::uint8_t address : {1, 5, 17}) {
        const auto answer = tl7r::sim::parseFrame(talk(fd, encodeFrame({address, 88, {}})));
        ASSERT_TRUE(answer) << int{address};
        signatures.push_back(answer->data);
    }
    // Units 1 and 17 were not written to, so equal signatures show that they started alike and
    // that the write to 5 did not reach them.
    EXPECT_EQ(signatures[0], signatures[2]);
    EXPECT_NE(signatures[0], signatures[1]);
    close(fd);
}

// On a bus only the first unit listed streams unasked; the others wait to be asked.
TEST(SimBinary, OnlyTheFirstUnitOfABusStartsActive) {
    // Address 5 is listed before 1, so this tells the first unit listed from the one with the
    // lowest address.
    SimProcess sim({"--units", "5,1", "--active"});
    ASSERT_TRUE(sim.started());
    const std::string port = ptyOf(sim);
    ASSERT_FALSE(port.empty());
    const int fd = openPort(port);
    ASSERT_GE(fd, 0);
    const std::string records =
        readUntil(fd, [](const std::string& t) { return lineEnds(t) >= 6; });
    close(fd);
    ASSERT_EQ(lineEnds(records), 6U) << records;
    for (std::size_t at = 0; at < records.size(); at = records.find("\r\n", at) + 2) {
        // Address 05 and command 0x34 open each record of the first unit. One from unit 1 would
        // begin with :0134.
        EXPECT_EQ(records.substr(at, 5), ":0534") << records;
    }
}

// Two units given one address both answer; the PC receives one frame that does not parse.
TEST(SimBinary, UnitsSharingAnAddressGarbleTheirAnswer) {
    SimProcess sim({"--units", "1,5,5"});
    ASSERT_TRUE(sim.started());
    const std::string port = ptyOf(sim);
    ASSERT_FALSE(port.empty());
    const int fd = openPort(port);
    ASSERT_GE(fd, 0);

    for (const std::string& request :
         {statusRequest(5), tl7r::sim::encodeFrame({5, 81, {}}), statusRequest(5)}) {
        // Two answers sent one after the other could still parse, so the checks below ask for a
        // single line end as well as a frame that fails.
        const std::string answer = talk(fd, request);
        EXPECT_TRUE(answer.starts_with(':') && answer.ends_with("\r\n")) << answer;
        EXPECT_EQ(lineEnds(answer), 1U) << answer;
        EXPECT_FALSE(tl7r::sim::parseFrame(answer)) << answer;
    }
    // The same bus still gives a clean answer where only one unit replies, so the garbling comes
    // from the shared address and not from the line.
    EXPECT_EQ(talk(fd, statusRequest(1)), statusAnswer(1)) << "the unit alone at 1";
    close(fd);
}

// Paced at a baud rate, the units hear a PC whose port is set to it and no other.
TEST(SimBinary, AnswersOnlyAPortSetToItsSpeed) {
    SimProcess sim({"--baud", "19200"});
    ASSERT_TRUE(sim.started());
    const std::string port = ptyOf(sim);
    ASSERT_FALSE(port.empty());
    struct Case {
        const char* name;
        std::optional<speed_t> speed;
        bool answered;
    };
    // The order matters: the speed belongs to the pseudo-terminal and outlasts each close. The
    // last case sets none and is answered only because the one before it left the port at 19200.
    const std::vector<Case> cases{
        {"the pty as it starts", std::nullopt, true},
        {"9600", B9600, false},
        {"115200", B115200, false},
        {"19200", B19200, true},
        {"left at 19200 by the last user", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const int fd = openPort(port, c.speed);
        ASSERT_GE(fd, 0) << c.name;
        // Silence can be shown only by waiting, so the shorter wait is used where no answer is
        // expected and the full time-out where one is.
        EXPECT_EQ(talk(fd, statusRequest(1), 1, c.answered ? ioTimeout : silenceWait),
                  c.answered ? statusAnswer(1) : "")
            << c.name;
        close(fd);
    }
}

// A unit sending unasked reaches a PC at another speed as bytes, never as a frame.
TEST(SimBinary, RecordsAtAnotherSpeedArriveAsNoise) {
    SimProcess sim({"--baud", "19200", "--active"});
    ASSERT_TRUE(sim.started());
    const std::string port = ptyOf(sim);
    ASSERT_FALSE(port.empty());
    const auto enough = [](const std::string& text) { return text.size() >= 100; };

    int fd = openPort(port, B9600);
    ASSERT_GE(fd, 0);
    tcflush(fd, TCIFLUSH); // records that came before the port was set
    const std::string wrong = readUntil(fd, enough);
    close(fd);
    EXPECT_GE(wrong.size(), 100U);
    // A byte received at the wrong speed has its top bit set, and ':' is 0x3A, so no frame can
    // start.
    EXPECT_EQ(wrong.find(':'), std::string::npos);

    fd = openPort(port, B19200);
    ASSERT_GE(fd, 0);
    // Reading may begin in the middle of a record or after leftover noise. With two line ends, the
    // text between them is a whole record, which is why the check below searches for the start
    // instead of expecting it first.
    const std::string right = readUntil(fd, [](const std::string& t) { return lineEnds(t) >= 2; });
    close(fd);
    EXPECT_NE(right.find(":0134"), std::string::npos) << right;
}

int connectTo(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The simulator ended the connection: end of data, or a reset.
bool closedByPeer(int fd) {
    pollfd entry{fd, POLLIN, 0};
    // The wait covers a connection that is accepted first and closed a moment later. Silence until
    // the time-out counts as still open, and so does arriving data.
    if (poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(ioTimeout).count())) <= 0) {
        return false;
    }
    std::array<char, 64> buffer{};
    return read(fd, buffer.data(), buffer.size()) <= 0;
}

TEST(SimBinary, ServesItsLineOnTcpToOneClientAtATime) {
    // Port 0 lets the system choose, so tests running side by side do not compete for a number.
    // The printed line is the only way to learn the port.
    SimProcess sim({"--listen", "tcp://127.0.0.1:0", "--units", "1,5"});
    ASSERT_TRUE(sim.started());
    const std::string listening = sim.nextLine();
    const std::string prefix = "LISTEN tcp://127.0.0.1:";
    ASSERT_TRUE(listening.starts_with(prefix)) << listening;
    const auto port = static_cast<std::uint16_t>(std::stoul(listening.substr(prefix.size())));
    ASSERT_NE(port, 0);

    const int first = connectTo(port);
    ASSERT_GE(first, 0);
    EXPECT_EQ(talk(first, statusRequest(1)), statusAnswer(1));
    const int second = connectTo(port);
    // The system may complete the connection before the simulator turns it away, so a refused
    // connect and one closed right afterwards both count.
    EXPECT_TRUE(second < 0 || closedByPeer(second)) << "a second client while the first stays";
    close(second);
    EXPECT_EQ(talk(first, statusRequest(5)), statusAnswer(5)) << "the first one kept";
    close(first);

    const int next = connectTo(port);
    ASSERT_GE(next, 0);
    EXPECT_EQ(talk(next, statusRequest(5)), statusAnswer(5)) << "let in once the first left";

    // Unplugged, the line is gone for good; plugged in, it is back on the same port.
    sim.signal(SIGUSR1);
    // A signal takes effect at some later moment. Waiting for the printed line makes sure the line
    // is down before the checks that follow.
    EXPECT_EQ(sim.nextLine(), "UNPLUGGED\n");
    EXPECT_TRUE(closedByPeer(next));
    close(next);
    // The listening socket is closed along with the client, so a new connection is refused instead
    // of waiting in a queue.
    EXPECT_LT(connectTo(port), 0);
    sim.signal(SIGUSR2);
    // The whole line must match the first one: although port 0 was asked for, the number chosen at
    // the start is used again, so a client can reconnect to the address it knows.
    EXPECT_EQ(sim.nextLine(), listening);
    const int again = connectTo(port);
    ASSERT_GE(again, 0);
    EXPECT_EQ(talk(again, statusRequest(1)), statusAnswer(1));
    close(again);
}

} // namespace
