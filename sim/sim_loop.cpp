#include "sim_loop.h"

#include "core/foundation/line_constants.h"
#include "image_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

enum PollSlot : std::size_t { lineSlot, shutdownSlot, stdinSlot, watchSlot };

UnitConfig unitConfigOf(const Options& options) {
    UnitConfig config;
    config.address = options.address;
    config.activeAtPowerOn = options.active;
    config.announcesLoaderReady = options.faults.loaderReady;
    config.silentChannels = options.silentChannels;
    config.recordFormat = options.recordFormat;
    config.searchDuration = options.searchDuration;
    config.mixedRecords = options.mixedRecords;
    config.allConnected = options.allConnected;
    config.ackForm = options.ackForm;
    if (options.imagePath) {
        config.image = loadImageFile(*options.imagePath);
    }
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
    : options_(options), line_(&line), shutdown_(shutdown), start_(Clock::now()),
      source_(options.seed), unit_(unitConfigOf(options), source_, localDateTimeNow, {}),
      faults_(options.faults, options.seed), late_(options.faults.lateAnswers),
      writer_(
          [this](std::string_view bytes) {
              return line_ != nullptr ? line_->write(bytes) : bytes.size();
          },
          options.baud) {}

void SimulatorLoop::watch(int fd, std::function<void()> handler) {
    watchedFd_ = fd;
    watchHandler_ = std::move(handler);
}

UnitModel::Millis SimulatorLoop::unitTime(Clock::time_point now) const {
    return std::chrono::duration_cast<UnitModel::Millis>(now - start_);
}

// Takes the same `now` as pollTimeout(): a byte falling due between the two would otherwise
// be waited for neither by POLLOUT nor by the timeout.
std::vector<pollfd> SimulatorLoop::pollSet(Clock::time_point now) const {
    const auto due = writer_.nextDue();
    const bool writeDueNow = due && *due <= now;
    std::vector<pollfd> fds{
        // poll passes over a negative descriptor: an unplugged line never wakes the loop.
        {line_ != nullptr ? line_->fd() : -1,
         static_cast<short>(POLLIN | (writeDueNow ? POLLOUT : 0)), 0},
        {shutdown_.fd(), POLLIN, 0},
        {options_.exitOnStdinEof ? STDIN_FILENO : -1, POLLIN, 0},
        {watchedFd_, POLLIN, 0},
    };
    return fds;
}

// Sleeps until the next paced byte, the next held-back input or the unit's next scheduled
// output, whichever is first. While the line still carries earlier output the unit's own
// schedule waits, as its transmitter would be busy. Nothing means: until something arrives.
std::optional<SimulatorLoop::Clock::duration>
SimulatorLoop::pollTimeout(Clock::time_point now) const {
    using namespace std::chrono_literals;
    std::optional<Clock::time_point> wake;
    if (const auto due = writer_.nextDue(); due && *due > now) {
        wake = *due;
    }
    if (!inbound_.empty()) {
        wake = wake ? std::min(*wake, inbound_.front().first) : inbound_.front().first;
    }
    if (const auto late = late_.nextDue()) {
        wake = wake ? std::min(*wake, *late) : *late;
    }
    if (const auto deadline = unit_.nextDeadline(); deadline && writer_.idle()) {
        const auto unitWake = start_ + *deadline;
        wake = wake ? std::min(*wake, unitWake) : unitWake;
    }
    if (!wake) {
        if (writer_.idle()) {
            return std::nullopt;
        }
        return Clock::duration{100ms}; // a stalled writer is retried now and then
    }
    return std::clamp<Clock::duration>(*wake - now, Clock::duration::zero(), 60s);
}

bool SimulatorLoop::stdinClosed(const pollfd& stdinEntry) const {
    if ((stdinEntry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return false;
    }
    std::array<char, 256> discard{};
    const ssize_t n = ::read(STDIN_FILENO, discard.data(), discard.size());
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

// At a baud rate the unit sees each byte only once its ten bit times have passed on the line;
// the pty itself hands over a whole request at once.
void SimulatorLoop::takeFromLine(Clock::time_point now) {
    if (line_ == nullptr) {
        return;
    }
    std::string received = line_->readAvailable();
    if (received.empty()) {
        return;
    }
    trace("RX", received);
    Clock::time_point due = now;
    if (options_.baud) {
        const auto lineTime =
            std::chrono::nanoseconds(received.size() * 10ULL * 1'000'000'000ULL / *options_.baud);
        inboundLineFreeAt_ = std::max(inboundLineFreeAt_, now) +
                             std::chrono::duration_cast<Clock::duration>(lineTime);
        due = inboundLineFreeAt_;
    }
    inbound_.emplace_back(due, std::move(received));
}

void SimulatorLoop::deliverDueInput(Clock::time_point now) {
    while (!inbound_.empty() && inbound_.front().first <= now) {
        const std::string bytes = std::move(inbound_.front().second);
        inbound_.pop_front();
        if (options_.faults.echo) {
            // The converter's copy is on the line before the unit has even begun to answer.
            trace("TX echo", bytes);
            writer_.enqueue(bytes, now);
        }
        const Transmissions answers = unit_.receive(bytes, unitTime(now));
        traceApplied(answers);
        send(late_.hold(answers, now), now);
    }
}

void SimulatorLoop::serviceLine(short revents, Clock::time_point now) {
    if ((revents & POLLIN) != 0) {
        takeFromLine(now);
    }
    deliverDueInput(now);
    send(late_.takeDue(now), now);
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

// Counted so that a request the configurator sent again shows as carried out again.
void SimulatorLoop::traceApplied(const Transmissions& answers) const {
    if (!options_.verbose) {
        return;
    }
    for (const auto& answer : answers) {
        const auto* frame = std::get_if<Frame>(&answer);
        if (frame != nullptr && (frame->command & kErrorAnswerBit) == 0) {
            std::cerr << "applied CMD" << unsigned{frame->command} << " #"
                      << unit_.timesApplied(frame->command) << '\n';
        }
    }
}

void SimulatorLoop::trace(std::string_view direction, std::string_view bytes) const {
    if (options_.verbose && !bytes.empty()) {
        std::cerr << direction << ' ' << printable(bytes) << '\n';
    }
}

int SimulatorLoop::run() {
    while (!shutdown_.raised()) {
        const auto now = Clock::now();
        auto fds = pollSet(now);
        const auto timeout = pollTimeout(now);
        timespec wait{};
        if (timeout) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
            wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        const int ready = ::ppoll(fds.data(), fds.size(), timeout ? &wait : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (options_.exitOnStdinEof && ready > 0 && stdinClosed(fds[stdinSlot])) {
            break;
        }
        if (ready > 0 && (fds[watchSlot].revents & POLLIN) != 0 && watchHandler_) {
            watchHandler_();
        }
        serviceLine(ready > 0 ? fds[lineSlot].revents : 0, Clock::now());
    }
    return 0;
}

} // namespace tl7r::sim
