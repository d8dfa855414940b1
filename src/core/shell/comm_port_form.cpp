#include "core/shell/comm_port_form.h"

#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"
#include "core/shell/main_form.h"

#include <algorithm>

namespace tl7r {
namespace {

constexpr int kComNameCount = 15;

// The dialog's own words for a time-out, so the refusal points at the field.
int checkedTimeout(const std::string& text, const TimeoutSetting& timeout, const char* field) {
    const int seconds = StrToInt(text);
    if (!timeout.accepts(seconds)) {
        throw HandlerError(std::string(field) + " должен быть от " +
                           std::to_string(timeout.minimum) + " до " +
                           std::to_string(timeout.maximum) + " сек.");
    }
    return seconds;
}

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
        // OK reopens the port at the speed shown, so it must be the speed in use.
        const int openBaud = mainForm_->link().baudRate();
        const std::string savedBaud = settings.ReadAppSetting(setting::kBaudRate);
        if (openBaud > 0) {
            cbBaudRate = std::to_string(openBaud);
        } else if (!savedBaud.empty()) {
            cbBaudRate = savedBaud;
        }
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
        // A device only missing keeps its name in the settings, and here for a second try.
        if (main.settings().ReadAppSetting(setting::kCurrCOMM) == kNoPort) {
            COMMText = kNoPort;
        }
        main.StopReceiving();
        changed.notify();
        return;
    }
    main.StartReceiving();
    const int clearTimeout = checkedTimeout(TimeOutMesData, setting::kClearTimeout,
                                            "Таймаут ожидания данных по каналам");
    if (SetClearTimeout) {
        SetClearTimeout(clearTimeout);
    }
    const int waitLimit =
        checkedTimeout(txtWaitAnsewer, setting::kAnswerWait, "Таймаут ожидания ответа на CMD");
    if (SetAnswerWaitLimit) {
        SetAnswerWaitLimit(waitLimit);
    }
    main.settings().WriteAppSetting(setting::kWaitAnsewer, txtWaitAnsewer);
    main.settings().WriteAppSetting(setting::kMainTableClearTimeOut, TimeOutMesData);
    main.statusBar().setText(panel::kMessage, "");
    Hide();
}

} // namespace tl7r
