#include "core/shell/shell_windows.h"

#include "core/shell/configurator_app.h"

namespace tl7r {
namespace {

constexpr std::uint8_t kCMD82 = TChangeAdrBOForm::kCMD82;

} // namespace

void ConnectShellWindows(ConfiguratorApp& app, Prompts& prompts, const PortEnumerator* ports,
                         ShellWindowHooks hooks) {
    TMainForm& main = *app.MainForm;
    const HandlerGuard& guard = main.guard();

    TDataRSForm& monitor = *app.DataRSForm;
    monitor.attachMonitorFlag(main.receiveLoop().monitorFlag);
    main.onMonitorByte = [&monitor](std::uint8_t byte) { monitor.AddByte(byte); };
    main.onMonitorFrame = [&monitor](const std::uint8_t* text, std::size_t length) {
        monitor.AddFrame(text, length);
    };
    monitor.entriesCleared.connect([&main] { main.lineLog().clear(); });

    TCOMMPortForm& portDialog = *app.COMMPortForm;
    portDialog.attach(main, ports);
    main.setPortEnumerator(ports);
    portDialog.SetClearTimeout = std::move(hooks.setClearTimeout);
    portDialog.SetAnswerWaitLimit = std::move(hooks.setAnswerWaitLimit);

    app.SetAdrBOForm->attach(main);

    TChangeAdrBOForm& changeDialog = *app.ChangeAdrBOForm;
    changeDialog.attach(main, prompts);
    changeDialog.SendNewAddress = [&main, &changeDialog](std::uint8_t newAddress) {
        const std::uint8_t oldAddress = main.unitAddress().byte();
        ExchangeRequest request;
        request.command = kCMD82;
        request.data = {newAddress};
        request.address = oldAddress;
        request.answerFrom = newAddress;
        request.what = TChangeAdrBOForm::kWhat;
        request.onAnswer = [&changeDialog](const Answer& answer) {
            changeDialog.HandleCMD82Answer(answer);
        };
        request.onStop = [&changeDialog, oldAddress, newAddress,
                          alive = changeDialog.aliveToken()](const ExchangeStop& stop) {
            if (!alive.expired()) {
                changeDialog.HandleCMD82Stop(stop, oldAddress, newAddress);
            }
        };
        main.Ask(std::move(request));
    };

    TfrmKRTInfo& info = *app.frmKRTInfo;
    info.SendCommand = [&main, &info](std::uint8_t command) {
        ExchangeRequest request;
        request.command = command;
        request.what = "Информация о блоке КРТ";
        request.onAnswer = [&info](const Answer& answer) { info.HandleCMD81Answer(answer); };
        main.Ask(std::move(request));
    };

    MenuModel& menu = main.menu();
    menu.setAction("MMRSMonitor", guard.wrap([&monitor] { monitor.Show(); }));
    menu.setAction("MMTerminal", guard.wrap([&portDialog] { portDialog.Show(); }));
    menu.setAction("MMAdrBO", guard.wrap([&app] { app.SetAdrBOForm->Show(); }));
    menu.setAction("MMChangeAdrBO", guard.wrap([&changeDialog] { changeDialog.Show(); }));
    menu.setAction("MMBOInfo", guard.wrap([&info] { info.MMBOInfoClick(); }));
}

} // namespace tl7r
