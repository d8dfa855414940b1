/*
 * Records SIGINT and SIGTERM twice: as a flag for raised() and as a pipe byte that makes fd()
 * readable for a sleeping poll.
 */
#include "shutdown_signal.h"

#include "signal_pipe.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tl7r::sim {

namespace {

std::array<int, 2> wakePipe{-1, -1};
volatile std::sig_atomic_t shutdownRequested = 0;

extern "C" void onShutdownSignal(int) {
    const int savedErrno = errno;
    // Set before the byte is written, so whoever the pipe wakes finds the flag already up.
    shutdownRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

ShutdownSignal::ShutdownSignal() {
    wakePipe = OpenSignalPipe();
    InstallSignalHandler(SIGINT, onShutdownSignal, false);
    InstallSignalHandler(SIGTERM, onShutdownSignal, false);
    // A reader of stdout that went away must not kill the unit mid-write.
    InstallSignalHandler(SIGPIPE, SIG_IGN, false);
}

ShutdownSignal::~ShutdownSignal() {
    // The handlers go before the pipe is closed, or a late signal would write to a closed
    // descriptor.
    InstallSignalHandler(SIGINT, SIG_DFL, false);
    InstallSignalHandler(SIGTERM, SIG_DFL, false);
    CloseSignalPipe(wakePipe);
}

int ShutdownSignal::fd() const {
    return wakePipe[0];
}

bool ShutdownSignal::raised() const {
    return shutdownRequested != 0;
}

} // namespace tl7r::sim
