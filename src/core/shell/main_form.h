#pragma once

#include "core/blocks/table_transfer.h"
#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/foundation/menu_model.h"
#include "core/foundation/progress_bar_form.h"
#include "core/foundation/status_bar_model.h"
#include "core/link/connection_status.h"
#include "core/link/loader_mode.h"
#include "core/link/unit_address.h"
#include "core/measure/live_measurements.h"
#include "core/platform/platform.h"
#include "core/protocol/answer_routes.h"
#include "core/protocol/service_commands.h"
#include "core/protocol/unit_line.h"
#include "core/settings/whole_image_transfer.h"
#include "core/shell/port_keeper.h"
#include "core/shell/settings_report_form.h"
#include "core/util/signal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tl7r {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// What start-up needs to know about the machine beyond the platform interfaces.
struct StartupEnvironment {
    // Where a fresh install keeps its settings files and archive.
    std::string userDataFolder;
};

// The main window: the window state and the menu's reactions, on the line it is given. It
// shows what the line reports (port, connection, address, loader) and forwards each event
// to the piece that handles it.
class TMainForm {
public:
    static constexpr const char* kCaption = "Настройка и отладка системы ТЛ-7Р::Влагомер";
    static constexpr WindowSize kDesignSize{858, 600};
    static constexpr WindowSize kMinimumSize{800, 600};
    // The design's sizes where the status bar's panels fit them; a larger font makes the
    // window as wide as the panels need rather than cut their texts.
    static constexpr WindowSize MinimumSizeFor(int statusBarWidth) {
        return {std::max(kMinimumSize.width, statusBarWidth), kMinimumSize.height};
    }
    static constexpr WindowSize StartSizeFor(int statusBarWidth) {
        return {std::max(kDesignSize.width, statusBarWidth), kDesignSize.height};
    }

    // A time-out setting that is not a number is reported and replaced by its default. The
    // progress window is the one the sensor search and the whole-image transfer share.
    TMainForm(Platform& platform, UnitLine& line, const StartupEnvironment& environment,
              TfrmProgressBar& progressWindow);
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Starts the timers that run from start; called once the window is shown.
    void Started();

    // Window state
    const std::string& caption() const { return caption_; }
    bool maximized() const { return maximized_; }
    const std::vector<std::string>& pageCaptions() const { return pageCaptions_; }
    const std::vector<std::string>& channelSwitchItems() const { return channelSwitchItems_; }
    MenuModel& menu() { return menu_; }
    // A click of the user's on a menu item: a command that stops the unit goes out only
    // after a "Да", unless the user has turned these questions off.
    void MenuClick(const std::string& name);
    StatusBarModel& statusBar() { return statusBar_; }
    LineLights& lights() { return line_.lights(); }
    Signal<> windowStateChanged;
    Signal<> quitRequested;
    // Start-up found no saved port and the user wants to choose one.
    Signal<> portChoiceRequested;
    // The unit answered from another address, which requests go to from now on.
    Signal<const std::string&> addressPickedUp;
    // The user let the unit's loader signal hand the line over to the firmware programmer.
    Signal<> programmerRequested;

    // State other pieces read
    const std::string& settingsFolder() const { return settingsFolder_; }
    const std::string& dataFolder() const { return dataFolder_; }
    char decimalSeparator() const { return decimalSeparator_; }
    int clearTimeoutSeconds() const { return clearTimeoutSeconds_; }
    int answerWaitLimit() const { return answerWaitLimit_; }
    // The port dialog's new limit: the connection panel warns past it.
    void setAnswerWaitLimit(int seconds);
    AppSettings& settings() { return settings_; }
    LoaderMode& loaderMode() { return line_.loaderMode(); }
    // The address requests go to; status-bar panel 4 shows it.
    UnitAddress& unitAddress() { return line_.unitAddress(); }
    const HandlerGuard& guard() const { return guard_; }

    // Port. Opening one by hand ends the wait for a lost one; one that does not open is
    // told about and, unless it is only missing, forgotten.
    bool OpenPort(const std::string& port, const std::string& baud);
    void ClosePort() { line_.close(); }
    bool portOpen() const { return line_.isOpen(); }
    // The port last opened, open or not.
    const std::string& portName() const { return line_.portName(); }
    // 0 while no port is open.
    int portBaudRate() const { return line_.baudRate(); }
    bool Reconnecting() const { return keeper_.retrying(); }

    LiveMeasurements& liveMeasurements() { return *live_; }
    ServiceCommands& serviceCommands() { return serviceCommands_; }
    AnswerRoutes& answerRoutes() { return answerRoutes_; }
    // The progress window shared by the sensor search and the whole-image transfer.
    TfrmProgressBar& frmProgressBar() { return serviceCommands_.progressWindow(); }
    WholeImageTransfer& wholeImageTransfer() { return wholeImage_; }
    // The one transfer the calibration and extended tables share; closing asks about it too.
    TableTransfer& tableTransfer() { return tableTransfer_; }
    // The table transfer the block windows share; closing asks about it too.
    // The report of the settings file, for "Отчёт о настройке…" and "Печать…".
    TSettingsReportForm& settingsReport() { return settingsReport_; }

    // Handlers
    void CheckRSConnectOnStartProgTimer();
    void RestoreTimerTimer();
    // "Выход": asks as closing the window does.
    void MMExitClick();
    // Whether the main window may close. Open windows with edits the unit does not hold yet
    // are named and the user asked; while a whole-image or table transfer runs the user is
    // asked as well, and Yes stops it and, after a write, tells which pages reached the unit.
    bool FormCloseQuery();
    // The captions of the open windows with unwritten edits; the windows come after this one.
    std::function<std::vector<std::string>()> windowsWithUnwrittenEdits;
    // The end of the program, before anything it owns or points at is destroyed: every
    // exchange ends now, quietly, while whatever its callbacks reach still exists.
    void Shutdown();
    void MMAutoDefineAdrBOClick();
    // While the bus is scanned every unit on it answers, and none of them is thereby the unit
    // requests go to; query mode's polls would only hold the line at speeds the unit does not
    // talk at and stretch the scan.
    void setBusScanning(bool scanning);
    void MMDropEchoClick();
    void MMAskBeforeStopClick();
    void FormResize() {}

    Timer& CheckRSConnectOnStartProg() { return *checkPortTimer_; }
    Timer& RestoreTimer() { return *restoreTimer_; }

private:
    void readFolders(const StartupEnvironment& environment);
    void readTimeouts();
    int readTimeout(const TimeoutSetting& timeout);
    void buildLiveMeasurements();
    void poll(std::uint8_t command, std::uint8_t value);
    void bindMenu();
    void bindLinkState();
    void bindConnection();
    std::unique_ptr<Timer> makeTimer(int milliseconds, std::function<void()> handler);

    void pickUpAddress(const Answer& answer);
    void loaderSignalReceived();
    void portOpened();
    void portLost(const std::string& reason);
    void applyDropEcho(bool on);

    Platform& platform_;
    UnitLine& line_;
    HandlerGuard guard_;
    AppSettings settings_;
    std::string caption_ = kCaption;
    bool maximized_ = false;
    std::vector<std::string> pageCaptions_{"По системе", "По каналу"};
    std::vector<std::string> channelSwitchItems_;
    MenuModel menu_;
    StatusBarModel statusBar_;
    ConnectionStatus connection_;
    PortKeeper keeper_;
    std::unique_ptr<Timer> checkPortTimer_;
    std::unique_ptr<Timer> restoreTimer_;
    ServiceCommands serviceCommands_;
    WholeImageTransfer wholeImage_;
    TableTransfer tableTransfer_;
    AnswerRoutes answerRoutes_;
    TSettingsReportForm settingsReport_;
    std::unique_ptr<LiveMeasurements> live_;
    bool shutDown_ = false;
    bool busScanning_ = false;
    // Query mode's request asked for during a scan, sent when it ends.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> heldPoll_;
    std::string settingsFolder_;
    std::string dataFolder_;
    char decimalSeparator_ = '.';
    int clearTimeoutSeconds_ = 0;
    int answerWaitLimit_ = 0;
};

} // namespace tl7r
