#include "shutdown_signal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

std::array<int, 2> wakePipe{-1, -1};
volatile std::sig_atomic_t shutdownRequested = 0;

extern "C" void onShutdownSignal(int) {
    const int savedErrno = errno;
    shutdownRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(wakePipe[1], &byte, 1);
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
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

ShutdownSignal::ShutdownSignal() {
    if (pipe(wakePipe.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    setNonBlocking(wakePipe[0]);
    setNonBlocking(wakePipe[1]);
    installHandler(SIGINT, onShutdownSignal);
    installHandler(SIGTERM, onShutdownSignal);
    // A reader of stdout that went away must not kill the unit mid-write.
    installHandler(SIGPIPE, SIG_IGN);
}

ShutdownSignal::~ShutdownSignal() {
    installHandler(SIGINT, SIG_DFL);
    installHandler(SIGTERM, SIG_DFL);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe = {-1, -1};
}

int ShutdownSignal::fd() const {
    return wakePipe[0];
}

bool ShutdownSignal::raised() const {
    return shutdownRequested != 0;
}

} // namespace tl7r::sim
