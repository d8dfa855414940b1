#include "core/shell/configurator_app.h"

#include "core/protocol/line_recording.h"
#include "core/shell/block_window_wiring.h"
#include "core/shell/trend_window_wiring.h"

namespace tl7r {

ConfiguratorApp::ConfiguratorApp(Platform& platform, const StartupEnvironment& environment)
    : line(std::make_unique<UnitLine>(
          UnitLine::Parts{platform.port, platform.timers, platform.prompts, platform.clock})),
      lineLog(std::make_unique<LineLog>(platform.clock)),
      MainForm(std::make_unique<TMainForm>(platform, *line, environment)),
      SetAdrBOForm(std::make_unique<TSetAdrBOForm>(MainForm->unitAddress().text())),
      ChangeAdrBOForm(std::make_unique<TChangeAdrBOForm>()),
      COMMPortForm(std::make_unique<TCOMMPortForm>()),
      ConstBOForm(std::make_unique<TConstBOForm>()),
      frmProgressBar(std::make_unique<TfrmProgressBar>()),
      RelaySettingsForm(std::make_unique<TRelaySettingsForm>()),
      DataRSForm(std::make_unique<TDataRSForm>()),
      SetDateTimeForm(std::make_unique<TSetDateTimeForm>()),
      TarTabForm(std::make_unique<TTarTabForm>()),
      SensorConstForm(std::make_unique<TSensorConstForm>()),
      frmKRTInfo(std::make_unique<TfrmKRTInfo>()),
      frmMinimunAutoSet(std::make_unique<TfrmMinimunAutoSet>()) {
    MainForm->attachWindows(*SetAdrBOForm, *COMMPortForm);
    MainForm->attachProgressWindow(*frmProgressBar);
    RecordLine(*line, *lineLog);
    lineLogPane = std::make_unique<LineLogPane>(
        LineLogPane::Parts{*lineLog, platform.fileDialogs, platform.prompts,
                           [main = MainForm.get()] { return main->dataFolder(); }});
    ConnectBlockWindows(*this, platform);
    imageDiffForm = std::make_unique<TImageDiffForm>(
        TImageDiffForm::Parts{MainForm->wholeImageTransfer(), platform.prompts,
                              MainForm->settingsFolder(), platform.clock, MainForm->guard()});
    MainForm->wholeImageTransfer().signatureDiffered.connect(
        [form = imageDiffForm.get()](std::uint8_t address) { form->Offer(address); });
    TrendForm = MakeTrendWindow(*MainForm, platform);
    // Last: should anything above throw, the main window must not reach a table transfer that
    // is destroyed before it.
    MainForm->attachTableTransfer(tableTransfer.get());
}

ConfiguratorApp::~ConfiguratorApp() {
    MainForm->Shutdown();
}

std::vector<FormModel*> ConfiguratorApp::dialogs() const {
    return {SetAdrBOForm.get(),    ChangeAdrBOForm.get(), COMMPortForm.get(),
            ConstBOForm.get(),     frmProgressBar.get(),  RelaySettingsForm.get(),
            DataRSForm.get(),      SetDateTimeForm.get(), TarTabForm.get(),
            SensorConstForm.get(), frmKRTInfo.get(),      frmMinimunAutoSet.get()};
}

std::vector<std::string> ConfiguratorApp::creationOrder() const {
    std::vector<std::string> order{"TMainForm"};
    for (const auto* dialog : dialogs()) {
        order.push_back(dialog->className());
    }
    return order;
}

} // namespace tl7r
