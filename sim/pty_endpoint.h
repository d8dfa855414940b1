// The unit's end of the serial line: the master side of a pseudo-terminal whose slave
// path the configurator opens as its port.
#pragma once

#include "line_endpoint.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl7r::sim {

class PtyEndpoint : public LineEndpoint {
public:
    // With a speed, the line starts at that baud rate, as a port its last user left set so:
    // a PC that opens it without choosing a speed finds the unit's.
    // Throws std::system_error when no pseudo-terminal can be set up.
    explicit PtyEndpoint(std::optional<unsigned> speed = std::nullopt);
    ~PtyEndpoint() override;
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    int fd() const override { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    std::size_t write(std::string_view bytes) override;
    std::string readAvailable() override;
    // What the PC's port, or a gateway in front of the pty, last set.
    std::optional<unsigned> pcSpeed() const override;

private:
    void openSlave(std::optional<unsigned> speed);

    int master_ = -1;
    // Held open for the whole run: without it the pty hangs up each time the configurator
    // closes its port, and a reopened port would find a dead line.
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace tl7r::sim
