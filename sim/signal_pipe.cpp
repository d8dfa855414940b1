/*
 * Creates and closes the pipes and installs the handlers that both signal classes build on.
 */
#include "signal_pipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

// A non-blocking write end keeps a handler from hanging on a full pipe; a non-blocking read end
// lets a reader drain it until empty.
void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

std::array<int, 2> OpenSignalPipe() {
    std::array<int, 2> ends{-1, -1};
    if (pipe(ends.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    setNonBlocking(ends[0]);
    setNonBlocking(ends[1]);
    return ends;
}

void CloseSignalPipe(std::array<int, 2>& ends) {
    ::close(ends[0]);
    ::close(ends[1]);
    ends = {-1, -1};
}

void InstallSignalHandler(int signalNumber, void (*handler)(int), bool restart) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No further signals are blocked while the handler runs, only the one being handled.
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace tl7r::sim
