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
#include <string_view>
#include <vector>

#include <poll.h>

namespace tl7r::sim {

class SimulatorLoop {
public:
    SimulatorLoop(const Options& options, PtyEndpoint& line, const ShutdownSignal& shutdown);

    // Returns the process exit code.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    UnitModel::Millis unitTime(Clock::time_point now) const;
    std::vector<pollfd> pollSet() const;
    int pollTimeoutMs(Clock::time_point now) const;
    bool stdinClosed(const pollfd& stdinEntry) const;
    void serviceLine(short revents, Clock::time_point now);
    void send(const Transmissions& transmissions, Clock::time_point now);
    void trace(std::string_view direction, std::string_view bytes) const;

    const Options& options_;
    PtyEndpoint& line_;
    const ShutdownSignal& shutdown_;
    Clock::time_point start_;
    MeasurementSource source_;
    UnitModel unit_;
    FaultInjector faults_;
    PacedWriter writer_;
};

} // namespace tl7r::sim
