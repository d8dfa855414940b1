#pragma once

#include "core/foundation/form_model.h"
#include "core/platform/port_enumerator.h"
#include "core/util/signal.h"

#include <string>
#include <vector>

namespace tl7r {

class TMainForm;

// One line of the port list: what the user reads, and what the field takes when it is chosen.
struct PortChoice {
    std::string value;
    std::string label;
};

// The port dialog: port, baud rate and the two time-outs.
class TCOMMPortForm : public FormModel {
public:
    static constexpr const char* kInitialPort = "COM3";
    static constexpr const char* kInitialBaudRate = "19200";
    static constexpr const char* kInitialTimeout = "60";
    static const std::vector<std::string>& BaudRates();
    static constexpr const char* kAbsentMark = " (нет)";
    // The reported ports first, each by its stable name where it has one, so the saved
    // choice still finds the adapter after it has been plugged in again; then the saved
    // port when it is not reported now (marked absent unless it is the port open now, as a
    // pseudo-terminal or a converter the system does not list can be); on Windows the classic COM
    // names follow, so a port that is not plugged in yet can still be picked.
    static std::vector<PortChoice> PortChoices(const std::vector<PortDescription>& reported,
                                               bool withComNames, const std::string& saved = {},
                                               bool savedOpen = false);
    static std::string ChoiceLabel(const PortDescription& port);

    // Opens the port through the main window, which keeps the settings; the list offers
    // the ports the machine reports.
    TCOMMPortForm(TMainForm& mainForm, const PortEnumerator& ports);

    // OK took new time-outs. The clear time-out of the live tables and the answer limit of
    // query mode belong to the measurement side, which follows these.
    Signal<int> clearTimeoutChosen;
    Signal<int> answerWaitLimitChosen;

    // Handlers. FormShow runs each time the window is shown, whoever shows it.
    void FormShow();
    void BtnOkClick();
    void BtnCancelClick() { Hide(); }

    // Fields, free text as the user typed it.
    std::string COMMText = kInitialPort;
    std::string cbBaudRate = kInitialBaudRate;
    std::string TimeOutMesData = kInitialTimeout;
    std::string txtWaitAnsewer = kInitialTimeout;
    const std::vector<PortChoice>& COMMChoices() const { return portChoices_; }

private:
    void okClicked();

    bool shown_ = false;
    TMainForm& mainForm_;
    const PortEnumerator& ports_;
    std::vector<PortChoice> portChoices_ = PortChoices({}, true);
};

} // namespace tl7r
