#include "line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tl7r::sim {

// The kernel keeps the numeric speeds beside the B constant whichever way they were set,
// so one read serves a PC that asked for 19200 and one that asked for 250000.
std::optional<unsigned> ttySpeed(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return std::nullopt;
    }
    return settings.c_ospeed;
}

bool setTtySpeed(int fd, unsigned baud) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return false;
    }
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

} // namespace tl7r::sim
