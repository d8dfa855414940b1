#include "paced_writer.h"

#include <algorithm>
#include <utility>

namespace tl7r::sim {

namespace {

constexpr std::uint64_t bitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr std::uint64_t nanosPerSecond = 1'000'000'000;
// Rebasing the burst now and then keeps the slot arithmetic far from overflow; the rounding
// it costs is below a nanosecond per million bytes.
constexpr std::uint64_t rebaseAfterBytes = 1U << 20;

} // namespace

PacedWriter::PacedWriter(Sink sink, std::optional<unsigned> baud)
    : sink_(std::move(sink)), baud_(baud) {}

PacedWriter::Clock::time_point PacedWriter::slotOf(std::uint64_t byteIndex) const {
    const auto nanos = byteIndex * bitsPerByte * nanosPerSecond / *baud_;
    return burstStart_ + std::chrono::nanoseconds(nanos);
}

void PacedWriter::enqueue(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) {
        return;
    }
    // A line that has fallen silent starts a new burst; one still busy keeps its schedule.
    if (baud_ && pending_.empty() && slotOf(bytesInBurst_) < now) {
        burstStart_ = now;
        bytesInBurst_ = 0;
    }
    pending_.append(bytes);
}

std::size_t PacedWriter::dueCount(Clock::time_point now) const {
    if (!baud_) {
        return pending_.size();
    }
    std::size_t count = 0;
    while (count < pending_.size() && slotOf(bytesInBurst_ + count) <= now) {
        ++count;
    }
    return count;
}

void PacedWriter::writeDue(Clock::time_point now) {
    const std::size_t due = dueCount(now);
    if (due == 0) {
        return;
    }
    const std::size_t written = std::min(sink_(std::string_view(pending_).substr(0, due)), due);
    pending_.erase(0, written);
    bytesInBurst_ += written;
    if (baud_ && bytesInBurst_ >= rebaseAfterBytes) {
        burstStart_ = slotOf(bytesInBurst_);
        bytesInBurst_ = 0;
    }
}

std::optional<PacedWriter::Clock::time_point> PacedWriter::nextDue() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return baud_ ? slotOf(bytesInBurst_) : Clock::time_point::min();
}

} // namespace tl7r::sim
