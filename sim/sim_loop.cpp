#include "sim_loop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

enum PollSlot : std::size_t { lineSlot, shutdownSlot, stdinSlot };

UnitConfig unitConfigOf(const Options& options) {
    UnitConfig config;
    config.address = options.address;
    config.activeAtPowerOn = options.active;
    config.announcesLoaderReady = options.faults.loaderReady;
    config.silentChannels = options.silentChannels;
    config.recordFormat = options.recordFormat;
    config.searchDuration = options.searchDuration;
    return config;
}

std::string printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
            text += escaped.data();
        }
    }
    return text;
}

} // namespace

SimulatorLoop::SimulatorLoop(const Options& options, PtyEndpoint& line,
                             const ShutdownSignal& shutdown)
    : options_(options), line_(line), shutdown_(shutdown), start_(Clock::now()),
      source_(options.seed), unit_(unitConfigOf(options), source_, localDateTimeNow, {}),
      faults_(options.faults, options.seed),
      writer_([this](std::string_view bytes) { return line_.write(bytes); }, options.baud) {}

UnitModel::Millis SimulatorLoop::unitTime(Clock::time_point now) const {
    return std::chrono::duration_cast<UnitModel::Millis>(now - start_);
}

std::vector<pollfd> SimulatorLoop::pollSet() const {
    const auto due = writer_.nextDue();
    const bool writeDueNow = due && *due <= Clock::now();
    std::vector<pollfd> fds{
        {line_.fd(), static_cast<short>(POLLIN | (writeDueNow ? POLLOUT : 0)), 0},
        {shutdown_.fd(), POLLIN, 0},
    };
    if (options_.exitOnStdinEof) {
        fds.push_back({STDIN_FILENO, POLLIN, 0});
    }
    return fds;
}

// Sleeps until the next paced byte or the unit's next scheduled output, whichever is first.
// While the line still carries earlier output the unit's own schedule waits, as its
// transmitter would be busy.
int SimulatorLoop::pollTimeoutMs(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    if (const auto due = writer_.nextDue(); due && *due > now) {
        wake = *due;
    }
    if (const auto deadline = unit_.nextDeadline(); deadline && writer_.idle()) {
        const auto unitWake = start_ + *deadline;
        wake = wake ? std::min(*wake, unitWake) : unitWake;
    }
    if (!wake) {
        return writer_.idle() ? -1 : 100; // a stalled writer is retried now and then
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now);
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
}

bool SimulatorLoop::stdinClosed(const pollfd& stdinEntry) const {
    if ((stdinEntry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return false;
    }
    std::array<char, 256> discard{};
    const ssize_t n = ::read(STDIN_FILENO, discard.data(), discard.size());
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

void SimulatorLoop::serviceLine(short revents, Clock::time_point now) {
    if ((revents & POLLIN) != 0) {
        const std::string received = line_.readAvailable();
        trace("RX", received);
        send(unit_.receive(received, unitTime(now)), now);
    }
    if (writer_.idle()) {
        send(unit_.tick(unitTime(now)), now);
    }
    writer_.writeDue(now);
}

void SimulatorLoop::send(const Transmissions& transmissions, Clock::time_point now) {
    const std::string wire = faults_.wireText(transmissions);
    trace("TX", wire);
    writer_.enqueue(wire, now);
}

void SimulatorLoop::trace(std::string_view direction, std::string_view bytes) const {
    if (options_.verbose && !bytes.empty()) {
        std::cerr << direction << ' ' << printable(bytes) << '\n';
    }
}

int SimulatorLoop::run() {
    while (!shutdown_.raised()) {
        auto fds = pollSet();
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (options_.exitOnStdinEof && ready > 0 && stdinClosed(fds[stdinSlot])) {
            break;
        }
        serviceLine(ready > 0 ? fds[lineSlot].revents : 0, Clock::now());
    }
    return 0;
}

} // namespace tl7r::sim
