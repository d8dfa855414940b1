// The simulator's end of the line the configurator talks over: a pseudo-terminal, or a TCP
// connection when the simulator serves its line itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl7r::sim {

class LineEndpoint {
public:
    virtual ~LineEndpoint() = default;

    virtual int fd() const = 0;
    // Never blocks; returns how many bytes the line took.
    virtual std::size_t write(std::string_view bytes) = 0;
    // Never blocks; empty when nothing is waiting.
    virtual std::string readAvailable() = 0;
    // The far end has gone for good, as a TCP client that left; a pty never goes.
    virtual bool closed() const { return false; }
    // The baud rate the PC side has set on the line, where the line has such a setting.
    virtual std::optional<unsigned> pcSpeed() const { return std::nullopt; }
};

} // namespace tl7r::sim
