/*
 * Joins the secondary windows to the main window, the line and the menu, by handing them callbacks
 * and connecting signals. Bytes and frames flow from the line to the monitor, while commands flow
 * from the dialogs to the line as exchange requests whose answers return to the dialog that asked.
 * The callbacks hold references to windows and line owned by the app, so those must live as long
 * as the callbacks can run.
 */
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

    UnitLine& line = *app.line;

    TDataRSForm& monitor = *app.DataRSForm;
    // The current state is copied first, because the signal reports only later changes.
    line.setMonitoring(monitor.monitoring());
    monitor.monitoringChanged.connect([&line](bool on) { line.setMonitoring(on); });
    line.rawByte.connect([&monitor](std::uint8_t byte) { monitor.AddByte(byte); });
    line.rawFrame.connect([&monitor](std::span<const std::uint8_t> text) {
        monitor.AddFrame(text.data(), text.size());
    });
    monitor.entriesCleared.connect([&app] { app.lineLog->clear(); });

    TCOMMPortForm& portDialog = *app.COMMPortForm;
    portDialog.attach(main, ports);
    main.setPortEnumerator(ports);
    portDialog.SetClearTimeout = std::move(hooks.setClearTimeout);
    portDialog.SetAnswerWaitLimit = std::move(hooks.setAnswerWaitLimit);

    app.SetAdrBOForm->attach(main);

    TChangeAdrBOForm& changeDialog = *app.ChangeAdrBOForm;
    changeDialog.attach(main, line, prompts);
    changeDialog.SendNewAddress = [&main, &line, &changeDialog](std::uint8_t newAddress) {
        // Read at the moment of sending and kept by value, so the stop handler reports the address
        // the request really went to, even if the current one changes meanwhile.
        const std::uint8_t oldAddress = main.unitAddress().byte();
        ExchangeRequest request;
        request.command = kCMD82;
        request.data = {newAddress};
        request.address = oldAddress;
        // The unit answers from its new address: to move it from 5 to 7, the request goes to 5
        // carrying 7, and the answer is expected from 7.
        request.answerFrom = newAddress;
        request.what = TChangeAdrBOForm::kWhat;
        request.onAnswer = [&changeDialog](const Answer& answer) {
            changeDialog.HandleCMD82Answer(answer);
        };
        request.onStop = [&changeDialog, oldAddress, newAddress,
                          alive = changeDialog.aliveToken()](const ExchangeStop& stop) {
            // The stop may arrive after the dialog is gone; the expired token then keeps the
            // captured reference from being used.
            if (!alive.expired()) {
                changeDialog.HandleCMD82Stop(stop, oldAddress, newAddress);
            }
        };
        line.submit(std::move(request));
    };

    TfrmKRTInfo& info = *app.frmKRTInfo;
    info.SendCommand = [&line, &info](std::uint8_t command) {
        ExchangeRequest request;
        request.command = command;
        request.what = "Информация о блоке КРТ";
        request.onAnswer = [&info](const Answer& answer) { info.HandleCMD81Answer(answer); };
        line.submit(std::move(request));
    };

    MenuModel& menu = main.menu();
    // The names must match those in BuildMainMenu. The guard wraps each action, so what a window
    // throws while opening is handled there.
    menu.setAction("MMRSMonitor", guard.wrap([&monitor] { monitor.Show(); }));
    // This item opens the port dialog; the line monitor has its own item above.
    menu.setAction("MMTerminal", guard.wrap([&portDialog] { portDialog.Show(); }));
    menu.setAction("MMAdrBO", guard.wrap([&app] { app.SetAdrBOForm->Show(); }));
    menu.setAction("MMChangeAdrBO", guard.wrap([&changeDialog] { changeDialog.Show(); }));
    menu.setAction("MMBOInfo", guard.wrap([&info] { info.MMBOInfoClick(); }));
}

} // namespace tl7r
