/*
 * Holds one open port from constructor to destructor. The constructor opens it, claims it and sets
 * raw mode and speed; afterwards write blocks until the bytes are sent, and readSome waits in poll
 * for the first data or the deadline. An unsupported speed is a usage error, while failing opens,
 * setup, writes and reads become port errors.
 */
#include "cli/serial_line.h"

#include "cli/exit_status.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tl7r::cli {

namespace {

// The reason comes from errno, so a caller that has cleanup to do first must save it and put it
// back before calling.
[[noreturn]] void failPort(const std::string& what, const std::string& path) {
    throw CliError(ExitStatus::portUnavailable, what + " " + path + ": " + std::strerror(errno));
}

} // namespace

std::optional<speed_t> SerialLine::speedOf(unsigned baud) {
    // termios takes speed constants, not plain numbers, so only the rates in this table can be
    // set; 9601, for example, gives nothing.
    static const std::map<unsigned, speed_t> speeds{
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    const auto found = speeds.find(baud);
    return found == speeds.end() ? std::nullopt : std::optional{found->second};
}

std::string SerialLine::devicePath(const std::string& name) {
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

SerialLine::SerialLine(const std::string& path, unsigned baud) {
    // Checked before the open, so a speed that cannot be set leaves the port untouched.
    const auto speed = speedOf(baud);
    if (!speed) {
        throw CliError(ExitStatus::usage, "unsupported baud rate " + std::to_string(baud));
    }
    // Non-blocking only for the open itself, so that a port waiting for carrier cannot hang us.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        failPort("cannot open", path);
    }
    termios tio{};
    // Exclusive mode makes later opens by ordinary processes fail. tcgetattr supplies the settings
    // to be changed below, and fails for a file that is not a terminal.
    if (::ioctl(fd_, TIOCEXCL) != 0 || ::tcgetattr(fd_, &tio) != 0) {
        // close() may change errno. The descriptor must be closed here because no destructor runs
        // for an object whose constructor throws.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        failPort("cannot take", path);
    }
    ::cfmakeraw(&tio);
    // CSIZE is a field of several bits, so it is cleared before CS8 is put in. CLOCAL ignores the
    // modem lines and CREAD turns the receiver on.
    tio.c_cflag = static_cast<tcflag_t>((tio.c_cflag & ~(CSTOPB | PARENB | CSIZE | CRTSCTS)) | CS8 |
                                        CLOCAL | CREAD);
    // With both at 0 a read returns at once with what is there; the waiting is left to poll in
    // readSome.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // The steps stop at the first failure, so errno belongs to that step. Going back to blocking
    // mode lets write wait for room in the driver instead of failing with EAGAIN.
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0 ||
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        failPort("cannot set up", path);
    }
}

SerialLine::~SerialLine() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

void SerialLine::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // The system may take only part: of 10 bytes with 6 taken, the next round sends the last
        // 4. An interrupted call has taken nothing and is simply repeated.
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CliError(ExitStatus::portUnavailable,
                           std::string("write failed: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::tcdrain(fd_);
}

std::string SerialLine::readSome(Clock::time_point deadline) {
    while (true) {
        // Worked out anew each round, so interruptions do not push the deadline back. Rounding up
        // keeps a remainder of 0.4 ms from counting as expired.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return {};
        }
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (entry.revents & (POLLERR | POLLNVAL)) != 0) {
            throw CliError(ExitStatus::portUnavailable,
                           std::string("port failed: ") + std::strerror(errno));
        }
        if (ready == 0) {
            return {};
        }
        // One read of at most 512 bytes per call: a caller expecting a longer or complete message
        // has to call again and join the pieces.
        std::array<char, 512> buffer{};
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        if (n == 0 || (entry.revents & POLLHUP) != 0) {
            // The other end went away; nothing more can come.
            throw CliError(ExitStatus::portUnavailable, "port closed by the other end");
        }
        if (errno != EINTR && errno != EAGAIN) {
            throw CliError(ExitStatus::portUnavailable,
                           std::string("read failed: ") + std::strerror(errno));
        }
    }
}

void SerialLine::purge() {
    ::tcflush(fd_, TCIOFLUSH);
}

} // namespace tl7r::cli
