// A serial port opened exclusively in raw 8N1, read with a deadline. Linux/POSIX only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

namespace tl7r::cli {

class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    // Throws a CliError (port unavailable) when the port cannot be opened or set up.
    SerialLine(const std::string& path, unsigned baud);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Returns once every byte has left the transmitter.
    void write(std::string_view bytes);

    // What arrives before the deadline; empty when the line stays silent until then.
    std::string readSome(Clock::time_point deadline);

    // Drops whatever is still in the driver's buffers, both ways.
    void purge();

    static std::optional<speed_t> speedOf(unsigned baud);

    // "ttyUSB0" means /dev/ttyUSB0; a path is taken as it is.
    static std::string devicePath(const std::string& name);

private:
    int fd_ = -1;
};

} // namespace tl7r::cli
