// Runs the real simulator binary and talks to it through its pseudo-terminal.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto ioTimeout = 2s;

// Reads from fd until `done` holds for what was read, or the time-out passes.
template <typename Done> std::string readUntil(int fd, Done done) {
    std::string text;
    const auto deadline = Clock::now() + ioTimeout;
    while (!done(text)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::array<char, 256> buffer{};
        const ssize_t n = read(fd, buffer.data(), buffer.size());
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
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        std::vector<std::string> args{TL7R_UNIT_SIM_BINARY, "--exit-on-stdin-eof"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        stdout_ = out[0];
        stdin_ = in[1];
    }

    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeStdin();
        close(stdout_);
    }

    bool started() const { return pid_ > 0; }
    std::string firstLine() const { return readUntil(stdout_, hasLineEnd); }

    void closeStdin() {
        if (stdin_ >= 0) {
            close(stdin_);
            stdin_ = -1;
        }
    }

    // Exit status once the process has ended within the time-out.
    std::optional<int> waitForExit() {
        const auto deadline = Clock::now() + ioTimeout;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 10);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stdin_ = -1;
};

// Reads until `frames` line ends have come: an echoing line gives two for one request.
std::string askUnit(const std::string& port, const std::string& request, std::size_t frames = 1) {
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        return "open failed";
    }
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    const bool written =
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    const std::string answer =
        written ? readUntil(fd,
                            [frames](const std::string& t) {
                                std::size_t ends = 0;
                                for (auto at = t.find("\r\n"); at != std::string::npos;
                                     at = t.find("\r\n", at + 2)) {
                                    ++ends;
                                }
                                return ends >= frames;
                            })
                : "";
    close(fd);
    return answer;
}

std::string linkTarget(const std::string& path) {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    return n < 0 ? std::string{} : std::string(buffer.data(), static_cast<std::size_t>(n));
}

TEST(SimBinary, AnswersOverItsPtyAcrossReopensAndCleansUp) {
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
        EXPECT_EQ(askUnit(port, writeCommon + ":0132CD\r\n", 2), ":0132FFCE\r\n" + c.lateAnswer)
            << c.options.at(1);
        EXPECT_GE(Clock::now() - sent, 300ms);
    }
}

} // namespace
