/*
 * Lets the user pick the port, speed and time-outs, and applies them through the main window.
 * FormShow fills the fields from the settings and the open port each time the window appears, with
 * PortChoices building the list. BtnOkClick runs okClicked under the main window's guard: the port
 * is opened first, then the time-outs are checked, announced and saved, and the window closes if
 * all of that went through.
 */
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

// Builds for example "COM3 — Adapter (stable)": the description, or the manufacturer when there is
// none, then the stable name. Empty parts leave out their punctuation as well.
std::string TCOMMPortForm::ChoiceLabel(const PortDescription& port) {
    std::string label = port.name;
    const std::string& what = port.description.empty() ? port.manufacturer : port.description;
    if (!what.empty()) {
        label += " — " + what;
    }
    if (!port.stableName.empty()) {
        label += " (" + port.stableName + ")";
    }
    return label;
}

std::vector<PortChoice> TCOMMPortForm::PortChoices(const std::vector<PortDescription>& reported,
                                                   bool withComNames, const std::string& saved,
                                                   bool savedOpen) {
    std::vector<PortChoice> choices;
    for (const PortDescription& port : reported) {
        choices.push_back(
            {port.stableName.empty() ? port.name : port.stableName, ChoiceLabel(port)});
    }
    const bool savedMissing =
        !saved.empty() && saved != kNoPort && FindPort(reported, saved) == nullptr;
    if (savedMissing) {
        // The absent mark goes into the label alone; the value stays the plain name, so choosing
        // this line still gives a name that can be opened.
        choices.push_back({saved, savedOpen ? saved : saved + kAbsentMark});
    }
    if (!withComNames) {
        return choices;
    }
    for (int number = 1; number <= kComNameCount; ++number) {
        const std::string name = "COM" + std::to_string(number);
        // Compares values, so a saved but absent COM7 added above is not listed a second time. A
        // reported port that goes by its stable name does not match, and its COM name is listed as
        // well.
        const bool listed =
            std::any_of(choices.begin(), choices.end(),
                        [&name](const auto& choice) { return choice.value == name; });
        if (!listed) {
            choices.push_back({name, name});
        }
    }
    return choices;
}

TCOMMPortForm::TCOMMPortForm(TMainForm& mainForm, const PortEnumerator& ports)
    : FormModel("TCOMMPortForm", "Терминал"), mainForm_(mainForm), ports_(ports) {
    changed.connect([this] {
        // Only the step from hidden to shown calls FormShow. shown_ has to be updated before the
        // call, because FormShow notifies changed itself and comes back here; with the old value
        // it would call itself without end.
        const bool wasShown = shown_;
        shown_ = visible();
        if (!wasShown && shown_) {
            FormShow();
        }
    });
}

void TCOMMPortForm::FormShow() {
    AppSettings& settings = mainForm_.settings();
    const std::string saved = settings.ReadAppSetting("CurrComm");
    // A saved port that is open now must not be marked absent, even if the system does not list
    // it.
    const bool savedOpen = mainForm_.portOpen() && mainForm_.portName() == saved;
    portChoices_ = PortChoices(ports_.availablePorts(), onWindows(), saved, savedOpen);
    COMMText = saved;
    txtWaitAnsewer = settings.ReadAppSetting(setting::kWaitAnsewer);
    TimeOutMesData = settings.ReadAppSetting(setting::kMainTableClearTimeOut);
    // OK reopens the port at the speed shown, so it must be the speed in use.
    const int openBaud = mainForm_.portBaudRate();
    const std::string savedBaud = settings.ReadAppSetting(setting::kBaudRate);
    // The open port's speed comes first, then the saved one; with neither, the field keeps the
    // text it has.
    if (openBaud > 0) {
        cbBaudRate = std::to_string(openBaud);
    } else if (!savedBaud.empty()) {
        cbBaudRate = savedBaud;
    }
    changed.notify();
}

void TCOMMPortForm::BtnOkClick() {
    mainForm_.guard().run([this] { okClicked(); });
}

void TCOMMPortForm::okClicked() {
    TMainForm& main = mainForm_;
    // The time-outs are looked at only once the port has opened; on failure the window stays up
    // with its fields.
    if (!main.OpenPort(COMMText, cbBaudRate)) {
        // A device only missing keeps its name in the settings, and here for a second try.
        if (main.settings().ReadAppSetting(setting::kCurrCOMM) == kNoPort) {
            // The settings now say no port, so the field follows them instead of offering the old
            // name.
            COMMText = kNoPort;
        }
        changed.notify();
        return;
    }
    // A refused value throws out of okClicked, so the window stays open. Neither time-out is
    // written to the settings until both have passed.
    const int clearTimeout = checkedTimeout(TimeOutMesData, setting::kClearTimeout,
                                            "Таймаут ожидания данных по каналам");
    clearTimeoutChosen.notify(clearTimeout);
    const int waitLimit =
        checkedTimeout(txtWaitAnsewer, setting::kAnswerWait, "Таймаут ожидания ответа на CMD");
    answerWaitLimitChosen.notify(waitLimit);
    main.setAnswerWaitLimit(waitLimit);
    // The typed text is saved, not the number read from it; FormShow puts the same text back.
    main.settings().WriteAppSetting(setting::kWaitAnsewer, txtWaitAnsewer);
    main.settings().WriteAppSetting(setting::kMainTableClearTimeOut, TimeOutMesData);
    main.statusBar().setText(panel::kMessage, "");
    Hide();
}

} // namespace tl7r
