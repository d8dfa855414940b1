#include "plug_signal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

std::array<int, 2> plugPipe{-1, -1};
constexpr char kUnplugByte = 'U';
constexpr char kReplugByte = 'R';

extern "C" void onPlugSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = signalNumber == SIGUSR1 ? kUnplugByte : kReplugByte;
    [[maybe_unused]] const auto ignored = ::write(plugPipe[1], &byte, 1);
    errno = savedErrno;
}

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

PlugSignal::PlugSignal() {
    if (pipe(plugPipe.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    setNonBlocking(plugPipe[0]);
    setNonBlocking(plugPipe[1]);
    installHandler(SIGUSR1, onPlugSignal);
    installHandler(SIGUSR2, onPlugSignal);
}

PlugSignal::~PlugSignal() {
    installHandler(SIGUSR1, SIG_DFL);
    installHandler(SIGUSR2, SIG_DFL);
    ::close(plugPipe[0]);
    ::close(plugPipe[1]);
    plugPipe = {-1, -1};
}

int PlugSignal::fd() const {
    return plugPipe[0];
}

std::vector<PlugEvent> PlugSignal::take() {
    std::vector<PlugEvent> events;
    std::array<char, 64> buffer{};
    ssize_t n = 0;
    while ((n = ::read(plugPipe[0], buffer.data(), buffer.size())) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            events.push_back(buffer[static_cast<std::size_t>(i)] == kUnplugByte
                                 ? PlugEvent::Unplug
                                 : PlugEvent::Replug);
        }
    }
    return events;
}

} // namespace tl7r::sim
