// Writes bytes no faster than a serial line at the given baud rate would carry them
// (10 bit times per byte), so the configurator sees the unit's real timing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tl7r::sim {

class PacedWriter {
public:
    using Clock = std::chrono::steady_clock;
    // Writes what it can of the bytes and returns how many it took (0 when the peer is full).
    using Sink = std::function<std::size_t(std::string_view)>;

    // Without a baud rate everything is written at once.
    PacedWriter(Sink sink, std::optional<unsigned> baud);

    void enqueue(std::string_view bytes, Clock::time_point now);
    void writeDue(Clock::time_point now);

    bool idle() const { return pending_.empty(); }
    // When the next byte is due, if any is waiting.
    std::optional<Clock::time_point> nextDue() const;

private:
    Clock::time_point slotOf(std::uint64_t byteIndex) const;
    std::size_t dueCount(Clock::time_point now) const;

    Sink sink_;
    std::optional<unsigned> baud_;
    std::string pending_;
    // Byte slots are counted from the start of a burst rather than added up one by one,
    // so a long transfer keeps to the line time without drifting.
    Clock::time_point burstStart_{};
    std::uint64_t bytesInBurst_ = 0;
};

} // namespace tl7r::sim
