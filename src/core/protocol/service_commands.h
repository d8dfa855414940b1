#pragma once

#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/link/serial_link.h"
#include "core/platform/process_launcher.h"
#include "core/platform/prompts.h"
#include "core/platform/serial_port.h"
#include "core/platform/timer.h"
#include "core/protocol/request_builders.h"
#include "core/settings/progress_bar_form.h"
#include "core/shell/app_settings.h"
#include "core/shell/handler_guard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
        RequestBuilders& requests;
        SerialLink& link;
        SerialPort& port;
        LoaderMode& loaderMode;
        TfrmProgressBar& progressBar;
        const LinkBuffers& buffers;
        Prompts& prompts;
        TimerFactory& timers;
        const HandlerGuard& guard;
    };

    explicit ServiceCommands(Parts parts);

    // The application's one progress window replaces the stand-in given at construction.
    void setProgressWindow(TfrmProgressBar& window) { progressBar_ = &window; }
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

    void HandleCMD79Answer();
    void TimerWaitAnsewerCMD79Timer();
    Timer& TimerWaitAnsewerCMD79() { return *waitCmd79Timer_; }

    // The report of a finished search; data points at data byte 1 (the count).
    static std::string SensorReport(const std::uint8_t* data);

private:
    Parts parts_;
    TfrmProgressBar* progressBar_;
    std::unique_ptr<Timer> waitCmd79Timer_;
};

// Hands the line over to the external firmware programmer.
class ProgrammerLauncher {
public:
    static constexpr int kPortReleaseDelayMs = 500;

    struct Parts {
        ProcessLauncher& launcher;
        SerialLink& link;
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
