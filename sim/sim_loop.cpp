#include "sim_loop.h"

#include "bus_line.h"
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

enum PollSlot : std::size_t { lineSlot, shutdownSlot, stdinSlot, firstWatchSlot };

// Only the first unit streams: several units sending unasked on one line would garble each
// other's records, and a real bus is set up with one talker at most.
UnitConfig unitConfigOf(const Options& options, std::size_t index) {
    UnitConfig config;
    config.address = options.unitAddresses().at(index);
    config.activeAtPowerOn = options.active && index == 0;
    config.announcesLoaderReady = options.faults.loaderReady;
    config.silentChannels = options.silentChannels;
    config.recordFormat = options.recordFormat;
    config.searchDuration = options.searchDuration;
    config.mixedRecords = options.mixedRecords;
    config.allConnected = options.allConnected;
    config.ackForm = options.ackForm;
    if (const auto path = options.imagePathOf(index)) {
        config.image = loadImageFile(*path);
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

SimulatorLoop::BusUnit::BusUnit(const UnitConfig& config, std::uint32_t seed,
                                const FaultPlan& faults)
    : source(seed), model(config, source, localDateTimeNow, {}), late(faults.lateAnswers) {}

// Each further unit draws its readings from a seed of its own, so the units of a bus do not
// all show the same values; the first keeps the seed given.
SimulatorLoop::SimulatorLoop(const Options& options, LineEndpoint* line,
                             const ShutdownSignal& shutdown)
    : options_(options), line_(line), shutdown_(shutdown), start_(Clock::now()),
      faults_(options.faults, options.seed),
      writer_(
          [this](std::string_view bytes) {
              if (line_ == nullptr) {
                  return bytes.size();
              }
              return pcAtOtherSpeed() ? line_->write(atWrongSpeed(bytes)) : line_->write(bytes);
          },
          options.baud) {
    const std::size_t count = options.unitAddresses().size();
    for (std::size_t index = 0; index < count; ++index) {
        units_.push_back(std::make_unique<BusUnit>(unitConfigOf(options, index),
                                                   static_cast<std::uint32_t>(options.seed + index),
                                                   options.faults));
    }
}

SimulatorLoop::~SimulatorLoop() = default;

const UnitModel& SimulatorLoop::unit(std::size_t index) const {
    return units_.at(index)->model;
}

void SimulatorLoop::watch(int fd, std::function<void()> handler) {
    watch([fd] { return fd; }, std::move(handler));
}

void SimulatorLoop::watch(std::function<int()> fd, std::function<void()> handler) {
    watches_.push_back(Watch{std::move(fd), std::move(handler)});
}

// The unit listens at its own baud rate only; the PC's port, or a gateway in front of the
// pty, may have been set to another.
bool SimulatorLoop::pcAtOtherSpeed() const {
    if (!options_.baud || line_ == nullptr) {
        return false;
    }
    const auto speed = line_->pcSpeed();
    return speed && *speed != *options_.baud;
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
    };
    for (const Watch& watched : watches_) {
        fds.push_back(pollfd{watched.fd(), POLLIN, 0});
    }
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
    for (const auto& unit : units_) {
        if (const auto late = unit->late.nextDue()) {
            wake = wake ? std::min(*wake, *late) : *late;
        }
        if (const auto deadline = unit->model.nextDeadline(); deadline && writer_.idle()) {
            const auto unitWake = start_ + *deadline;
            wake = wake ? std::min(*wake, unitWake) : unitWake;
        }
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
    if (line_->closed()) {
        // What the units send meanwhile is lost, as on a line nobody listens to.
        line_ = nullptr;
        if (lineClosed_) {
            lineClosed_();
        }
        return;
    }
    if (received.empty()) {
        return;
    }
    if (pcAtOtherSpeed()) {
        // At the wrong speed the unit's receiver sees framing errors, never a frame.
        trace("RX at " + std::to_string(line_->pcSpeed().value_or(0)) + " baud, not " +
                  std::to_string(*options_.baud) + " (noise)",
              received);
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
        // Every unit hears every frame; each takes only what is addressed to it.
        std::vector<Transmissions> atOnce;
        for (const auto& unit : units_) {
            Transmissions answers = unit->model.receive(bytes, unitTime(now));
            traceApplied(unit->model, answers);
            atOnce.push_back(unit->late.hold(std::move(answers), now));
        }
        sendTogether(atOnce, now);
    }
}

void SimulatorLoop::serviceLine(short revents, Clock::time_point now) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        takeFromLine(now);
    }
    deliverDueInput(now);
    std::vector<Transmissions> due;
    for (const auto& unit : units_) {
        due.push_back(unit->late.takeDue(now));
    }
    sendTogether(due, now);
    if (writer_.idle()) {
        std::vector<Transmissions> scheduled;
        for (const auto& unit : units_) {
            scheduled.push_back(unit->model.tick(unitTime(now)));
        }
        sendTogether(scheduled, now);
    }
    writer_.writeDue(now);
}

// What several units send at the same moment goes on the line at once and collides there.
void SimulatorLoop::sendTogether(const std::vector<Transmissions>& perUnit, Clock::time_point now) {
    std::vector<std::string> texts;
    for (const Transmissions& transmissions : perUnit) {
        std::string wire = faults_.wireText(transmissions);
        trace("TX", wire);
        if (!wire.empty()) {
            texts.push_back(std::move(wire));
        }
    }
    const std::string line = collide(texts);
    if (texts.size() > 1) {
        trace("TX collision of " + std::to_string(texts.size()) + " units", line);
    }
    writer_.enqueue(line, now);
}

// Counted so that a request the configurator sent again shows as carried out again.
void SimulatorLoop::traceApplied(const UnitModel& unit, const Transmissions& answers) const {
    if (!options_.verbose) {
        return;
    }
    for (const auto& answer : answers) {
        const auto* frame = std::get_if<Frame>(&answer);
        if (frame != nullptr && (frame->command & kErrorAnswerBit) == 0) {
            std::cerr << "applied CMD" << unsigned{frame->command} << " #"
                      << unit.timesApplied(frame->command);
            if (units_.size() > 1) {
                std::cerr << " at address " << unsigned{unit.address()};
            }
            std::cerr << '\n';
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
        for (std::size_t i = 0; ready > 0 && i < watches_.size(); ++i) {
            if ((fds[firstWatchSlot + i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                watches_[i].handler();
            }
        }
        serviceLine(ready > 0 ? fds[lineSlot].revents : 0, Clock::now());
    }
    return 0;
}

} // namespace tl7r::sim
