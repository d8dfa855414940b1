#pragma once

#include "core/blocks/const_bo_form.h"
#include "core/blocks/minimum_auto_set_form.h"
#include "core/blocks/relay_settings_form.h"
#include "core/blocks/sensor_const_form.h"
#include "core/blocks/set_date_time_form.h"
#include "core/blocks/table_transfer.h"
#include "core/blocks/tar_tab_form.h"
#include "core/foundation/progress_bar_form.h"
#include "core/link/data_rs_form.h"
#include "core/measure/trend_form.h"
#include "core/protocol/line_log.h"
#include "core/protocol/line_log_pane.h"
#include "core/protocol/service_commands.h"
#include "core/protocol/unit_line.h"
#include "core/shell/bus_scan.h"
#include "core/shell/bus_scan_form.h"
#include "core/shell/change_adr_bo_form.h"
#include "core/shell/comm_port_form.h"
#include "core/shell/image_diff_form.h"
#include "core/shell/krt_info_form.h"
#include "core/shell/main_form.h"
#include "core/shell/set_adr_bo_form.h"
#include "core/shell/settings_backups_form.h"
#include "core/shell/settings_file_menu.h"

#include <memory>
#include <vector>

namespace tl7r {

// Said when a unit chosen from several on the line turns the address pick-up off.
inline constexpr const char* kPickUpOffForBusText =
    "Автоматическое определение адреса БО выключено: на линии несколько КРТ";

// The program as a whole, and the one place that knows every piece: the line to the unit
// first, then all windows, created once in a fixed order: the main window first, so the
// address dialog can copy the address it has just shown. Only the progress window's model,
// which reads nothing when it is made, comes before it: the main window's transfers drive it.
// Windows that notify each other are connected here, not through each other.
class ConfiguratorApp {
public:
    // Throws when the main window cannot be built; nothing else is created then.
    ConfiguratorApp(Platform& platform, const StartupEnvironment& environment);
    // Ends every exchange first, while every window its callbacks reach still exists; the
    // line is destroyed last.
    ~ConfiguratorApp();
    ConfiguratorApp(const ConfiguratorApp&) = delete;
    ConfiguratorApp& operator=(const ConfiguratorApp&) = delete;

    // Class names in creation order, the main window first.
    std::vector<std::string> creationOrder() const;
    // Every window but the main one, in creation order.
    std::vector<FormModel*> dialogs() const;

    std::unique_ptr<UnitLine> line;
    // Frames both ways, recorded while the line monitor runs.
    std::unique_ptr<LineLog> lineLog;
    std::unique_ptr<TfrmProgressBar> frmProgressBar;
    std::unique_ptr<TMainForm> MainForm;
    // The one table transfer the calibration and extended tables share; the main window's.
    TableTransfer& tableTransfer;
    // What the block windows reach the unit, the settings files and the user through.
    BlockServices blockServices;
    std::unique_ptr<TSetAdrBOForm> SetAdrBOForm;
    std::unique_ptr<TChangeAdrBOForm> ChangeAdrBOForm;
    std::unique_ptr<TCOMMPortForm> COMMPortForm;
    std::unique_ptr<TConstBOForm> ConstBOForm;
    std::unique_ptr<TRelaySettingsForm> RelaySettingsForm;
    std::unique_ptr<TDataRSForm> DataRSForm;
    // The line monitor's log of frames both ways, as its window shows it.
    std::unique_ptr<LineLogPane> lineLogPane;
    std::unique_ptr<TSetDateTimeForm> SetDateTimeForm;
    std::unique_ptr<TTarTabForm> TarTabForm;
    std::unique_ptr<TSensorConstForm> SensorConstForm;
    std::unique_ptr<TfrmKRTInfo> frmKRTInfo;
    std::unique_ptr<TfrmMinimunAutoSet> frmMinimunAutoSet;
    // Offered when the whole-image signatures disagree; not one of the windows made at start.
    std::unique_ptr<TImageDiffForm> imageDiffForm;
    // The whole image against, into and from a settings file the user names.
    std::unique_ptr<SettingsFileMenu> settingsFileMenu;
    // The copies kept of the current address's settings file; not one of the windows made at
    // start.
    std::unique_ptr<TfrmSettingsBackups> frmSettingsBackups;
    // The trend of a channel; made after the windows of the fixed order and not one of them.
    std::unique_ptr<TTrendForm> TrendForm;
    // Hands the line over to the firmware programmer when the unit's loader asks for it.
    std::unique_ptr<ProgrammerLauncher> programmerLauncher;
    // Finds the units on the line; made after the windows of the fixed order and not one of
    // them.
    std::unique_ptr<BusScan> busScan;
    std::unique_ptr<TfrmBusScan> frmBusScan;

private:
    // The unit information "Константы БО" asks for on the way.
    void askUnitInfo();
    // The scan window's choice becomes the line's speed and the unit address, saved as the
    // port and address dialogs save them.
    void chooseUnit(const FoundUnit& unit);

private:
    // The line monitor, the port and address dialogs and the unit information window: their
    // menu items, the monitor's feed, and what they and the main window tell each other.
    void connectShellWindows(Platform& platform);
    // "Резервные копии настроек…" and the list following the status-bar address.
    void connectBackupsWindow(Platform& platform);
};

} // namespace tl7r
