// The simulator's event loop: line input to the units, their scheduled output through
// the faults and the pacing back to the line, until a signal or the end of stdin.
#pragma once

#include "faults.h"
#include "line_endpoint.h"
#include "measurement_source.h"
#include "options.h"
#include "paced_writer.h"
#include "shutdown_signal.h"
#include "unit_model.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>

namespace tl7r::sim {

class SimulatorLoop {
public:
    // The line may be null: no client has come yet.
    SimulatorLoop(const Options& options, LineEndpoint* line, const ShutdownSignal& shutdown);
    ~SimulatorLoop();
    SimulatorLoop(const SimulatorLoop&) = delete;
    SimulatorLoop& operator=(const SimulatorLoop&) = delete;

    // Returns the process exit code.
    int run();

    // The units in the order of the options' addresses.
    std::size_t unitCount() const { return units_.size(); }
    const UnitModel& unit(std::size_t index) const;

    // The cable: null while it is pulled out; the units run on and what they send is lost.
    void setLine(LineEndpoint* line) { line_ = line; }
    // Polled beside the line; the handler runs inside the loop when the descriptor that
    // fd() names at that moment is readable. Negative descriptors are passed over.
    void watch(int fd, std::function<void()> handler);
    void watch(std::function<int()> fd, std::function<void()> handler);
    // Called inside the loop when the far end of the line has gone for good.
    void onLineClosed(std::function<void()> handler) { lineClosed_ = std::move(handler); }

private:
    using Clock = std::chrono::steady_clock;

    // One unit on the bus: its own readings, memory and late answers.
    struct BusUnit {
        BusUnit(const UnitConfig& config, std::uint32_t seed, const FaultPlan& faults);
        MeasurementSource source;
        UnitModel model;
        LateAnswers late;
    };

    struct Watch {
        std::function<int()> fd;
        std::function<void()> handler;
    };

    UnitModel::Millis unitTime(Clock::time_point now) const;
    std::vector<pollfd> pollSet(Clock::time_point now) const;
    std::optional<Clock::duration> pollTimeout(Clock::time_point now) const;
    void takeFromLine(Clock::time_point now);
    void deliverDueInput(Clock::time_point now);
    bool stdinClosed(const pollfd& stdinEntry) const;
    void serviceLine(short revents, Clock::time_point now);
    bool pcAtOtherSpeed() const;
    void sendTogether(const std::vector<Transmissions>& perUnit, Clock::time_point now);
    void traceApplied(const UnitModel& unit, const Transmissions& answers) const;
    void trace(std::string_view direction, std::string_view bytes) const;

    const Options& options_;
    LineEndpoint* line_;
    std::vector<Watch> watches_;
    std::function<void()> lineClosed_;
    const ShutdownSignal& shutdown_;
    Clock::time_point start_;
    std::vector<std::unique_ptr<BusUnit>> units_;
    FaultInjector faults_;
    PacedWriter writer_;
    // What the configurator wrote, held back until a real line would have carried it.
    std::deque<std::pair<Clock::time_point, std::string>> inbound_;
    Clock::time_point inboundLineFreeAt_{};
};

} // namespace tl7r::sim
