// The baud rate in a tty's settings, standard rate or not. Kept apart from <termios.h>:
// only the kernel's own settings structure carries a rate that has no B constant.
#pragma once

#include <optional>

namespace tl7r::sim {

// The output speed of the tty, in baud; nothing when fd is no tty.
std::optional<unsigned> ttySpeed(int fd);

// Sets both speeds of the tty; false when it refuses.
bool setTtySpeed(int fd, unsigned baud);

} // namespace tl7r::sim
