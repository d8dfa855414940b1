#include "core/shell/configurator_app.h"

#include "core/protocol/commands.h"
#include "core/protocol/line_recording.h"
#include "core/shell/block_window_wiring.h"
#include "core/shell/trend_window_wiring.h"

#include <algorithm>
#include <utility>

namespace tl7r {

ConfiguratorApp::ConfiguratorApp(Platform& platform, const StartupEnvironment& environment)
    : line(std::make_unique<UnitLine>(
          UnitLine::Parts{platform.port, platform.timers, platform.prompts, platform.clock})),
      lineLog(std::make_unique<LineLog>(platform.clock)),
      frmProgressBar(std::make_unique<TfrmProgressBar>()),
      MainForm(std::make_unique<TMainForm>(platform, *line, environment, *frmProgressBar)),
      tableTransfer(MainForm->tableTransfer()), blockServices{*line,
                                                              platform.prompts,
                                                              MainForm->unitAddress(),
                                                              MainForm->settingsFolder(),
                                                              MainForm->guard(),
                                                              platform.timers,
                                                              platform.clock,
                                                              MainForm->decimalSeparator(),
                                                              &platform.fileDialogs},
      SetAdrBOForm(std::make_unique<TSetAdrBOForm>(MainForm->unitAddress(), MainForm->settings(),
                                                   MainForm->guard())),
      ChangeAdrBOForm(std::make_unique<TChangeAdrBOForm>(MainForm->unitAddress(), *line,
                                                         platform.prompts, MainForm->guard())),
      COMMPortForm(std::make_unique<TCOMMPortForm>(*MainForm, platform.ports)),
      ConstBOForm(std::make_unique<TConstBOForm>(blockServices, [this] { askUnitInfo(); })),
      RelaySettingsForm(std::make_unique<TRelaySettingsForm>(blockServices)),
      DataRSForm(std::make_unique<TDataRSForm>()),
      SetDateTimeForm(std::make_unique<TSetDateTimeForm>(blockServices)),
      TarTabForm(std::make_unique<TTarTabForm>(blockServices, tableTransfer)),
      SensorConstForm(std::make_unique<TSensorConstForm>(blockServices, tableTransfer)),
      frmKRTInfo(std::make_unique<TfrmKRTInfo>(*line)),
      frmMinimunAutoSet(std::make_unique<TfrmMinimunAutoSet>(
          blockServices, [&constants = *SensorConstForm] { return constants.channelIndex(); },
          [&constants = *SensorConstForm](int channel) {
              constants.ReadChannelConstants(channel);
          })) {
    RecordLine(*line, *lineLog);
    lineLogPane = std::make_unique<LineLogPane>(
        LineLogPane::Parts{*lineLog, platform.fileDialogs, platform.prompts,
                           [main = MainForm.get()] { return main->dataFolder(); }});
    ConnectBlockWindows(*this);
    imageDiffForm = std::make_unique<TImageDiffForm>(
        TImageDiffForm::Parts{MainForm->wholeImageTransfer(), platform.prompts,
                              MainForm->settingsFolder(), platform.clock, MainForm->guard()});
    MainForm->wholeImageTransfer().signatureDiffered.connect(
        [form = imageDiffForm.get()](std::uint8_t address) { form->Offer(address); });
    settingsFileMenu = std::make_unique<SettingsFileMenu>(
        SettingsFileMenu::Parts{platform.fileDialogs, platform.prompts, MainForm->settings(),
                                MainForm->wholeImageTransfer(), *imageDiffForm,
                                MainForm->unitAddress(), MainForm->settingsFolder()});
    const std::pair<const char*, void (SettingsFileMenu::*)()> fileItems[] = {
        {"mmCompareWithFile", &SettingsFileMenu::mmCompareWithFileClick},
        {"mmSaveSettingsAs", &SettingsFileMenu::mmSaveSettingsAsClick},
        {"mmWriteFromFile", &SettingsFileMenu::mmWriteFromFileClick},
    };
    for (const auto& [name, handler] : fileItems) {
        MainForm->menu().setAction(
            name, MainForm->guard().wrap(
                      [menu = settingsFileMenu.get(), handler = handler] { (menu->*handler)(); }));
    }
    // The whole-image items wait for a comparison by block signatures as for one another: its
    // requests and the reads after them are on the line, and it compares with the file. The
    // main window's own actions stay; the check goes before them.
    for (const char* name :
         {"mmReadAllSettings", "mmWriteAllSettings", "mmSignaturesAllSettings"}) {
        MainForm->menu().setAction(
            name, MainForm->guard().wrap(
                      [diff = imageDiffForm.get(), action = MainForm->menu().item(name).action] {
                          if (!diff->busyTold() && action) {
                              action();
                          }
                      }));
    }
    connectBackupsWindow(platform);
    TrendForm = MakeTrendWindow(*MainForm, platform);
    busScan = std::make_unique<BusScan>(BusScan::Parts{*line, platform.timers});
    frmBusScan = std::make_unique<TfrmBusScan>(*busScan, *line, MainForm->guard());
    connectShellWindows(platform);
    MainForm->windowsWithUnwrittenEdits = [this] {
        std::vector<std::string> captions;
        for (const FormModel* dialog : dialogs()) {
            if (dialog->visible() && dialog->hasUnwrittenEdits()) {
                captions.push_back(dialog->caption());
            }
        }
        return captions;
    };
}

void ConfiguratorApp::connectShellWindows(Platform& platform) {
    TMainForm& main = *MainForm;
    const HandlerGuard& guard = main.guard();

    TDataRSForm& monitor = *DataRSForm;
    UnitLine& unitLine = *line;
    // The signal tells of changes only, so the state the monitor starts with has to be passed on
    // by hand; otherwise the line and the monitor could disagree until the first switch.
    unitLine.setMonitoring(monitor.monitoring());
    monitor.monitoringChanged.connect([&unitLine](bool on) { unitLine.setMonitoring(on); });
    unitLine.rawByte.connect([&monitor](std::uint8_t byte) { monitor.AddByte(byte); });
    unitLine.rawFrame.connect([&monitor](std::span<const std::uint8_t> text) {
        monitor.AddFrame(text.data(), text.size());
    });
    // The monitor and the log keep separate records of the traffic, so clearing one has to clear
    // the other.
    monitor.entriesCleared.connect([&log = *lineLog] { log.clear(); });

    // The address dialog's field follows the address the receive loop picks up.
    main.addressPickedUp.connect(
        [&dialog = *SetAdrBOForm](const std::string& text) { dialog.SetAdrBOText(text); });
    TCOMMPortForm& portDialog = *COMMPortForm;
    main.portChoiceRequested.connect([&portDialog] { portDialog.Show(); });

    // The launcher does not close the program itself; it is given a callback that raises the main
    // window's quit request.
    programmerLauncher = std::make_unique<ProgrammerLauncher>(ProgrammerLauncher::Parts{
        platform.processLauncher, unitLine, platform.prompts, main.settings(), platform.timers,
        guard, [&main] { main.quitRequested.notify(); }});
    main.programmerRequested.connect(
        [&programmer = *programmerLauncher] { programmer.LaunchProgrammer(); });

    MenuModel& menu = main.menu();
    // Menu actions go through guard.wrap, so an error thrown by a handler is dealt with by the
    // same guard the windows use for their own buttons.
    menu.setAction("MMRSMonitor", guard.wrap([&monitor] { monitor.Show(); }));
    menu.setAction("MMTerminal", guard.wrap([&portDialog] { portDialog.Show(); }));
    menu.setAction("MMAdrBO", guard.wrap([&dialog = *SetAdrBOForm] { dialog.Show(); }));
    menu.setAction("MMChangeAdrBO", guard.wrap([&dialog = *ChangeAdrBOForm] { dialog.Show(); }));
    menu.setAction("MMBOInfo", guard.wrap([&info = *frmKRTInfo] { info.MMBOInfoClick(); }));

    menu.setAction("MMBusScan", guard.wrap([&scan = *frmBusScan] { scan.MMBusScanClick(); }));
    // These two must stay a pair: whatever the outcome, finished takes back the scanning state
    // that started set in the main window.
    busScan->started.connect([&main] { main.setBusScanning(true); });
    busScan->finished.connect([&main](BusScan::Outcome) { main.setBusScanning(false); });
    frmBusScan->unitChosen.connect([this](const FoundUnit& unit) { chooseUnit(unit); });
}

void ConfiguratorApp::connectBackupsWindow(Platform& platform) {
    TMainForm& main = *MainForm;
    frmSettingsBackups = std::make_unique<TfrmSettingsBackups>(
        TfrmSettingsBackups::Parts{main.wholeImageTransfer(), main.unitAddress(), platform.prompts,
                                   main.settingsFolder(), platform.clock, main.guard()});
    TfrmSettingsBackups& backups = *frmSettingsBackups;
    main.menu().setAction("MMSettingsBackups",
                          main.guard().wrap([&backups] { backups.MMSettingsBackupsClick(); }));
    backups.compareRequested.connect(
        [&diff = *imageDiffForm](std::uint8_t address, const std::string& file) {
            diff.CompareWithFile(address, file);
        });
    // The list is always of the unit the buttons would talk to.
    main.unitAddress().changed.connect([&backups] {
        if (backups.visible()) {
            backups.Refresh();
        }
    });
}

void ConfiguratorApp::chooseUnit(const FoundUnit& unit) {
    const std::string baud = std::to_string(unit.baud);
    // The speed comes first, and a port that fails to open ends the choice here with the address
    // untouched. For a unit found at 9600 under address 17, the current port is opened at 9600 and
    // only then does 17 become the address.
    if (!MainForm->OpenPort(MainForm->portName(), baud)) {
        return;
    }
    // The port dialog's field is brought in line too, and its listeners are told, since the speed
    // was changed without that dialog.
    COMMPortForm->cbBaudRate = baud;
    COMMPortForm->changed.notify();
    const std::string address = std::to_string(unit.address);
    // The address goes to three places: the one requests use, the address dialog's field, and the
    // settings for the next start.
    MainForm->unitAddress().set(address);
    SetAdrBOForm->SetAdrBOText(address);
    MainForm->settings().WriteAppSetting(setting::kAdrBO, address);
    // On a line with other units the pick-up would hand the address to whichever of them
    // talks next (an active one at once), undoing the choice just made.
    const bool others = std::ranges::any_of(busScan->found(), [&unit](const FoundUnit& found) {
        return found.address != unit.address || found.collision;
    });
    // The main window's message appears only when the pick-up was really on; if it was off
    // already, nothing changes and nothing is said.
    MenuModel& menu = MainForm->menu();
    if (others && menu.item("MMAutoDefineAdrBO").checked) {
        menu.setChecked("MMAutoDefineAdrBO", false);
        MainForm->statusBar().setText(panel::kMessage, kPickUpOffForBusText);
    }
}

// Its answer refreshes the information window; a silent unit is no reason for a box here.
void ConfiguratorApp::askUnitInfo() {
    ExchangeRequest request;
    request.command = cmd::CMD81;
    request.background = true;
    request.retries = 0;
    request.onAnswer = [this](const Answer& answer) { frmKRTInfo->HandleCMD81Answer(answer); };
    line->submit(std::move(request));
}

ConfiguratorApp::~ConfiguratorApp() {
    MainForm->windowsWithUnwrittenEdits = nullptr;
    MainForm->Shutdown();
}

// Written out by hand, so a new window does not appear here by itself. The pointers are not owned
// by the caller and are valid as long as this object. The image difference, trend and scan windows
// are left out.
std::vector<FormModel*> ConfiguratorApp::dialogs() const {
    return {SetAdrBOForm.get(),    ChangeAdrBOForm.get(), COMMPortForm.get(),
            ConstBOForm.get(),     frmProgressBar.get(),  RelaySettingsForm.get(),
            DataRSForm.get(),      SetDateTimeForm.get(), TarTabForm.get(),
            SensorConstForm.get(), frmKRTInfo.get(),      frmMinimunAutoSet.get()};
}

std::vector<std::string> ConfiguratorApp::creationOrder() const {
    // Takes the names from dialogs(), so a change to that list changes this one as well.
    std::vector<std::string> order{"TMainForm"};
    for (const auto* dialog : dialogs()) {
        order.push_back(dialog->className());
    }
    return order;
}

} // namespace tl7r
