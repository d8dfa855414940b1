// The unit's end of the serial line: the master side of a pseudo-terminal whose slave
// path the configurator opens as its port.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl7r::sim {

class PtyEndpoint {
public:
    // Throws std::system_error when no pseudo-terminal can be set up.
    PtyEndpoint();
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    int fd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Never blocks; returns how many bytes the line took.
    std::size_t write(std::string_view bytes);
    // Never blocks; empty when nothing is waiting.
    std::string readAvailable();

private:
    void openSlave();

    int master_ = -1;
    // Held open for the whole run: without it the pty hangs up each time the configurator
    // closes its port, and a reopened port would find a dead line.
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace tl7r::sim
