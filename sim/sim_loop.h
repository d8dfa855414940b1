// The simulator's event loop: line input to the unit, the unit's scheduled output through
// the faults and the pacing back to the line, until a signal or the end of stdin.
#pragma once

#include "faults.h"
#include "measurement_source.h"
#include "options.h"
#include "paced_writer.h"
#include "pty_endpoint.h"
#include "shutdown_signal.h"
#include "unit_model.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>

namespace tl7r::sim {

class SimulatorLoop {
public:
    SimulatorLoop(const Options& options, PtyEndpoint& line, const ShutdownSignal& shutdown);

    // Returns the process exit code.
    int run();

    const SettingsImage& image() const { return unit_.image(); }
    const std::map<std::uint8_t, unsigned>& appliedCounts() const { return unit_.appliedCounts(); }

    // The cable: null while it is pulled out; the unit runs on and what it sends is lost.
    void setLine(PtyEndpoint* line) { line_ = line; }
    // Polled beside the line; the handler runs inside the loop when fd is readable.
    void watch(int fd, std::function<void()> handler);

private:
    using Clock = std::chrono::steady_clock;

    UnitModel::Millis unitTime(Clock::time_point now) const;
    std::vector<pollfd> pollSet(Clock::time_point now) const;
    std::optional<Clock::duration> pollTimeout(Clock::time_point now) const;
    void takeFromLine(Clock::time_point now);
    void deliverDueInput(Clock::time_point now);
    bool stdinClosed(const pollfd& stdinEntry) const;
    void serviceLine(short revents, Clock::time_point now);
    void send(const Transmissions& transmissions, Clock::time_point now);
    void traceApplied(const Transmissions& answers) const;
    void trace(std::string_view direction, std::string_view bytes) const;

    const Options& options_;
    PtyEndpoint* line_;
    int watchedFd_ = -1;
    std::function<void()> watchHandler_;
    const ShutdownSignal& shutdown_;
    Clock::time_point start_;
    MeasurementSource source_;
    UnitModel unit_;
    FaultInjector faults_;
    LateAnswers late_;
    PacedWriter writer_;
    // What the configurator wrote, held back until a real line would have carried it.
    std::deque<std::pair<Clock::time_point, std::string>> inbound_;
    Clock::time_point inboundLineFreeAt_{};
};

} // namespace tl7r::sim
