/*
 * Sets up a pseudo-terminal in raw mode and carries bytes over its master side. The constructor
 * unlocks the slave before opening it, and both descriptors then stay open until destruction. Data
 * passes through the master only; the slave descriptor serves to set and read the speed and to
 * throw away unread input.
 */
#include "pty_endpoint.h"

#include "line_speed.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace tl7r::sim {

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeIfOpen(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

PtyEndpoint::PtyEndpoint(std::optional<unsigned> speed) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        throwErrno("posix_openpt");
    }
    try {
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
            throwErrno("grantpt/unlockpt");
        }
        openSlave(speed);
        // write() relies on this: a full pty must fail with EAGAIN, not block the caller.
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) < 0) {
            throwErrno("fcntl O_NONBLOCK");
        }
    } catch (...) {
        // No destructor runs when a constructor throws, so the descriptors are closed here; slave_
        // is still -1 if the failure came before it was opened.
        closeIfOpen(slave_);
        closeIfOpen(master_);
        throw;
    }
}

void PtyEndpoint::openSlave(std::optional<unsigned> speed) {
    const char* path = ptsname(master_);
    if (path == nullptr) {
        throwErrno("ptsname");
    }
    // A later ptsname call may overwrite its buffer, so the path is copied.
    slavePath_ = path;
    slave_ = ::open(path, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        throwErrno("open pty slave");
    }
    // A serial line carries bytes untouched: no echo, no CR/LF translation, no line editing.
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) {
        throwErrno("tcgetattr");
    }
    cfmakeraw(&settings);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        throwErrno("tcsetattr");
    }
    // The speed comes after the raw settings, which were read earlier and would otherwise put the
    // old speed back.
    if (speed && !setTtySpeed(slave_, *speed)) {
        throwErrno("set pty speed");
    }
}

std::optional<unsigned> PtyEndpoint::pcSpeed() const {
    return ttySpeed(slave_);
}

PtyEndpoint::~PtyEndpoint() {
    closeIfOpen(slave_);
    closeIfOpen(master_);
}

std::size_t PtyEndpoint::write(std::string_view bytes) {
    // On EAGAIN the first pass makes room and the second writes into it; on EINTR the second
    // simply tries again. If both fail the result is 0, meaning no byte was taken.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN && errno != EINTR) {
            return 0;
        }
        if (errno == EAGAIN) {
            // Nobody reads the port: like a receiver overrun, the oldest unread bytes are lost
            // rather than holding up the unit.
            tcflush(slave_, TCIFLUSH);
        }
    }
    return 0;
}

std::string PtyEndpoint::readAvailable() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n <= 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

} // namespace tl7r::sim
