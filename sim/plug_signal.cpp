/*
 * Turns SIGUSR1 and SIGUSR2 into bytes in a pipe, which take() reads back as events in the order
 * they were written. The pipe is a file-level variable because a signal handler is given no object
 * to work on.
 */
#include "plug_signal.h"

#include "signal_pipe.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tl7r::sim {

namespace {

std::array<int, 2> plugPipe{-1, -1};
constexpr char kUnplugByte = 'U';
constexpr char kReplugByte = 'R';

// The interrupted code may be about to check errno, so the handler puts it back after the write.
extern "C" void onPlugSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = signalNumber == SIGUSR1 ? kUnplugByte : kReplugByte;
    [[maybe_unused]] const auto ignored = ::write(plugPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

PlugSignal::PlugSignal() {
    plugPipe = OpenSignalPipe();
    InstallSignalHandler(SIGUSR1, onPlugSignal, true);
    InstallSignalHandler(SIGUSR2, onPlugSignal, true);
}

PlugSignal::~PlugSignal() {
    InstallSignalHandler(SIGUSR1, SIG_DFL, false);
    InstallSignalHandler(SIGUSR2, SIG_DFL, false);
    CloseSignalPipe(plugPipe);
}

int PlugSignal::fd() const {
    return plugPipe[0];
}

std::vector<PlugEvent> PlugSignal::take() {
    std::vector<PlugEvent> events;
    std::array<char, 64> buffer{};
    ssize_t n = 0;
    // The read end is non-blocking, so an empty pipe gives -1 and ends the loop; 70 waiting bytes
    // take reads of 64 and 6.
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
