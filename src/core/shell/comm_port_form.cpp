#include "core/shell/comm_port_form.h"

#include "core/foundation/conversions.h"
#include "core/shell/main_form.h"

#include <algorithm>

namespace tl7r {
namespace {

constexpr int kComNameCount = 15;

bool onWindows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

} // namespace

const std::vector<std::string>& TCOMMPortForm::BaudRates() {
    static const std::vector<std::string> rates{"1200",  "2400",  "4800",  "9600",
                                                "19200", "38400", "57600", "115200"};
    return rates;
}

std::vector<PortDescription> TCOMMPortForm::PortChoices(std::vector<PortDescription> reported,
                                                        bool withComNames) {
    if (!withComNames) {
        return reported;
    }
    for (int number = 1; number <= kComNameCount; ++number) {
        const std::string name = "COM" + std::to_string(number);
        const bool listed = std::any_of(reported.begin(), reported.end(),
                                        [&name](const auto& port) { return port.name == name; });
        if (!listed) {
            reported.push_back({name, ""});
        }
    }
    return reported;
}

TCOMMPortForm::TCOMMPortForm() : FormModel("TCOMMPortForm", "Терминал") {
    changed.connect([this] {
        const bool wasShown = shown_;
        shown_ = visible();
        if (!wasShown && shown_) {
            FormShow();
        }
    });
}

void TCOMMPortForm::attach(TMainForm& mainForm, const PortEnumerator* ports) {
    mainForm_ = &mainForm;
    ports_ = ports;
}

void TCOMMPortForm::FormShow() {
    if (ports_ != nullptr) {
        portChoices_ = PortChoices(ports_->availablePorts(), onWindows());
    }
    if (mainForm_ != nullptr) {
        AppSettings& settings = mainForm_->settings();
        COMMText = settings.ReadAppSetting("CurrComm");
        txtWaitAnsewer = settings.ReadAppSetting(setting::kWaitAnsewer);
        TimeOutMesData = settings.ReadAppSetting(setting::kMainTableClearTimeOut);
    }
    changed.notify();
}

void TCOMMPortForm::BtnOkClick() {
    if (mainForm_ != nullptr) {
        mainForm_->guard().run([this] { okClicked(); });
    }
}

void TCOMMPortForm::okClicked() {
    TMainForm& main = *mainForm_;
    if (!main.OpenPort(COMMText, cbBaudRate)) {
        COMMText = kNoPort;
        main.StopReceiving();
        changed.notify();
        return;
    }
    main.StartReceiving();
    const int clearTimeout = StrToInt(TimeOutMesData);
    if (SetClearTimeout) {
        SetClearTimeout(clearTimeout);
    }
    const int waitLimit = StrToInt(txtWaitAnsewer);
    if (SetAnswerWaitLimit) {
        SetAnswerWaitLimit(waitLimit);
    }
    main.settings().WriteAppSetting(setting::kWaitAnsewer, txtWaitAnsewer);
    main.settings().WriteAppSetting(setting::kMainTableClearTimeOut, TimeOutMesData);
    main.statusBar().setText(panel::kMessage, "");
    Hide();
}

} // namespace tl7r
