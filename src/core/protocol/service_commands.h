#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/foundation/progress_bar_form.h"
#include "core/platform/process_launcher.h"
#include "core/platform/prompts.h"
#include "core/platform/timer.h"
#include "core/protocol/answer_routes.h"
#include "core/protocol/exchange_engine.h"
#include "core/protocol/unit_line.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

namespace setting {
inline constexpr const char* kProgrammerPath = "ProgrammerPath";
} // namespace setting

inline constexpr const char* kDefaultProgrammer = "AVRprog.exe";

// The "Команды" menu: actions on the unit as a whole, and the sensor search,
// whose answers come as a run of progress frames.
class ServiceCommands {
public:
    static constexpr int kSensorSearchTimeoutMs = 15000;

    struct Parts {
        UnitLine& line;
        AnswerRoutes& reactions;
        TfrmProgressBar& progressBar;
        Prompts& prompts;
    };

    explicit ServiceCommands(Parts parts);

    TfrmProgressBar& progressWindow() { return *progressBar_; }

    void mmCMD50GetStatusBOClick();
    void MMStartMesClick();
    void MMStopMesClick();
    void MMActiveRegOnClick();
    void MMActiveRegOffClick();
    void MMSensorSearchClick();
    void MMBootLoaderClick();
    void MMExitBootLoaderClick();
    void N721Click();

    // Every progress answer of a running search: the first through its exchange, the
    // rest routed by answer byte.
    void HandleCMD79Answer(const Answer& answer);
    bool searching() const { return searching_; }

    // The report of a finished search, from the data after the progress byte (count and
    // records); nothing when the records announced are not all there.
    static std::optional<std::string> SensorReport(std::span<const std::uint8_t> data);

private:
    using Reaction = void (AnswerRoutes::*)(const Answer&);
    void ask(std::uint8_t command, std::vector<std::uint8_t> data, const char* what,
             std::size_t minAnswerData, Reaction reaction);
    void endSearch();

    Parts parts_;
    TfrmProgressBar* progressBar_;
    bool searching_ = false;
};

// Hands the line over to the external firmware programmer.
class ProgrammerLauncher {
public:
    static constexpr int kPortReleaseDelayMs = 500;

    struct Parts {
        ProcessLauncher& launcher;
        UnitLine& line;
        Prompts& prompts;
        AppSettings& settings;
        TimerFactory& timers;
        const HandlerGuard& guard;
        // Called once the programmer has started: the configurator ends.
        std::function<void()> handedOver;
    };

    explicit ProgrammerLauncher(Parts parts);

    void LaunchProgrammer();
    static const char* ErrorName(LaunchErrorKind kind);

private:
    void start();

    Parts parts_;
    // The programmer opens the port itself; the driver needs a moment after the close.
    std::unique_ptr<Timer> releaseTimer_;
};

} // namespace tl7r
