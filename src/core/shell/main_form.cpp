#include "core/shell/main_form.h"

#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"
#include "core/foundation/line_constants.h"
#include "core/measure/measurement_archive.h"
#include "core/protocol/commands.h"
#include "core/shell/main_menu.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace tl7r {
namespace {

constexpr int kCheckPortDelayMs = 1000;
constexpr int kRestoreDelayMs = 500;
// Answers to the unit's own commands; lower answer bytes are not the unit's.
constexpr std::uint8_t kFirstUnitCommand = 50;

// Whether the commands after which the unit no longer measures are asked about first.
constexpr const char* kAskBeforeStop = "AskBeforeStopCommands";

struct StoppingCommand {
    const char* menuItem;
    const char* question;
};
// One click must not stop a unit that is measuring on a running line.
constexpr StoppingCommand kStoppingCommands[] = {
    {"N721", "Сбросить контроллер КРТ? Измерения прервутся до его перезапуска."},
    {"MMBootLoader", "Перевести КРТ в загрузчик? Измерения остановятся до выхода из загрузчика."},
};

// A fresh install's folders exist from the first start, so the first save into them does
// not fail. A folder the user chose is left alone: it may sit on a drive not mounted now.
void makeDefaultFolder(const std::string& folder, const std::string& defaultFolder) {
    if (folder != defaultFolder) {
        return;
    }
    std::error_code ignored; // a folder that cannot be made is reported when it is used
    std::filesystem::create_directories(PathFromUtf8(folder), ignored);
}

std::vector<std::string> channelNames() {
    std::vector<std::string> names;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        names.push_back("Канал " + std::to_string(channel));
    }
    return names;
}

} // namespace

TMainForm::TMainForm(Platform& platform, UnitLine& line, const StartupEnvironment& environment,
                     TfrmProgressBar& progressWindow)
    : platform_(platform), line_(line), guard_(platform.prompts), settings_(platform.settingsStore),
      channelSwitchItems_(channelNames()), menu_(BuildMainMenu()), connection_(platform.timers),
      keeper_(line, platform.ports, platform.timers, guard_),
      checkPortTimer_(makeTimer(kCheckPortDelayMs, [this] { CheckRSConnectOnStartProgTimer(); })),
      restoreTimer_(makeTimer(kRestoreDelayMs, [this] { RestoreTimerTimer(); })),
      serviceCommands_(
          ServiceCommands::Parts{line, answerRoutes_, progressWindow, platform.prompts}),
      wholeImage_(WholeImageTransfer::Parts{line, line.unitAddress(), platform.prompts,
                                            platform.waitCursor, settingsFolder_, progressWindow,
                                            guard_, platform.clock}),
      tableTransfer_(TableTransfer::Parts{line, platform.timers, platform.prompts, guard_}),
      answerRoutes_(platform.prompts, line.loaderMode()),
      settingsReport_(TSettingsReportForm::Parts{line, platform.prompts, platform.clock, statusBar_,
                                                 settingsFolder_}) {
    decimalSeparator_ = platform.locale.decimalSeparator();
    line_.setMonitoring(false);
    readFolders(environment);
    bindLinkState();
    unitAddress().set(settings_.ReadAppSetting(setting::kAdrBO));
    readTimeouts();
    buildLiveMeasurements();
    bindConnection();
    applyDropEcho(settings_.ReadAppSetting(setting::kDropEcho) != "0");
    menu_.setChecked("MMAskBeforeStop", settings_.ReadAppSetting(kAskBeforeStop) != "0");
    line_.answerChecked.connect([this](const Answer& answer) {
        connection_.frameReceived();
        pickUpAddress(answer);
    });
    line_.loaderSignal.connect([this] { loaderSignalReceived(); });
    // Answers no exchange waits for: records of active mode and the search's progress.
    line_.subscribeUnasked(cmd::CMD52,
                           [this](const Answer& answer) { live_->HandleCMD52Answer(answer); });
    line_.subscribeUnasked(
        cmd::CMD79, [this](const Answer& answer) { serviceCommands_.HandleCMD79Answer(answer); });
    bindMenu();
}

// The tables, query mode and the archive; building them loads today's history
// of the first channel.
void TMainForm::buildLiveMeasurements() {
    live_ = std::make_unique<LiveMeasurements>(LiveMeasurements::Parts{
        platform_.timers, platform_.clock, platform_.textMeasurer, platform_.prompts, settings_,
        menu_, [this](std::uint8_t command, std::uint8_t value) { poll(command, value); },
        dataFolder_, decimalSeparator_, clearTimeoutSeconds_, answerWaitLimit_});
    live_->archiveStateChanged.connect([this] {
        statusBar_.setText(panel::kMessage, live_->archiveWriting() ? "" : kArchiveStoppedStatus);
    });
}

void TMainForm::poll(std::uint8_t command, std::uint8_t value) {
    if (busScanning_) {
        heldPoll_ = {command, value};
        return;
    }
    // Polls fail quietly: the table's marks tell of a silent channel.
    ExchangeRequest request;
    request.command = command;
    request.data = {value};
    request.background = true;
    request.retries = 0;
    request.onAnswer = [this](const Answer& answer) { live_->HandleCMD52Answer(answer); };
    line_.submit(std::move(request));
}

void TMainForm::setBusScanning(bool scanning) {
    busScanning_ = scanning;
    // Query mode asks again only on an answer; the poll held back must go now, or the
    // table would wait out the whole answer time-out.
    if (!scanning && heldPoll_) {
        const auto [command, value] = *std::exchange(heldPoll_, std::nullopt);
        poll(command, value);
    }
}

TMainForm::~TMainForm() {
    Shutdown();
}

void TMainForm::Shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    wholeImage_.Interrupt();
    tableTransfer_.Interrupt();
    settingsReport_.Interrupt();
    line_.shutDown();
}

void TMainForm::MMExitClick() {
    if (FormCloseQuery()) {
        quitRequested.notify();
    }
}

bool TMainForm::FormCloseQuery() {
    const std::vector<std::string> edited =
        windowsWithUnwrittenEdits ? windowsWithUnwrittenEdits() : std::vector<std::string>{};
    if (!edited.empty()) {
        std::string names;
        for (const std::string& caption : edited) {
            names += (names.empty() ? "" : ", ") + ("«" + caption + "»");
        }
        if (!platform_.prompts.question(
                kMessageCaption, "Изменения не записаны в КРТ: " + names + ". Закрыть программу?",
                PromptIcon::Warning)) {
            return false;
        }
    }
    std::string running = wholeImage_.RunningText();
    const std::string table = tableTransfer_.RunningText();
    running += running.empty() || table.empty() ? table : " " + table;
    if (running.empty()) {
        return true;
    }
    if (!platform_.prompts.question(kMessageCaption, running + " Прервать?",
                                    PromptIcon::Information)) {
        return false;
    }
    // The box ran the event loop: a transfer that ended meanwhile has nothing left to stop.
    std::string left = wholeImage_.Interrupt();
    const std::string tableLeft = tableTransfer_.Interrupt();
    left += left.empty() || tableLeft.empty() ? tableLeft : "\n" + tableLeft;
    if (!left.empty()) {
        // Modal: the program ends as soon as it is read.
        platform_.prompts.message(kMessageCaption, left, PromptIcon::Warning);
    }
    return true;
}

// The link's state is what the status bar and the menu show.
void TMainForm::bindLinkState() {
    unitAddress().changed.connect(
        [this] { statusBar_.setText(panel::kUnitAddress, unitAddress().text()); });
    loaderMode().changed.connect([this](bool on) {
        menu_.setVisible("MMExitBootLoader", on);
        menu_.setVisible("MMBootLoader", !on);
    });
}

// A lost port ends what waited on it, is told once, and is waited for; the status bar
// shows the line's state throughout.
void TMainForm::bindConnection() {
    line_.portOpened.connect([this] { portOpened(); });
    line_.openFailed.connect([this] { statusBar_.setText(panel::kPortName, kNoPort); });
    line_.portLost.connect([this](const std::string& reason) { portLost(reason); });
    line_.portClosed.connect([this] {
        keeper_.stop();
        connection_.portClosed();
    });
    connection_.changed.connect([this] {
        statusBar_.setText(panel::kConnection, connection_.text());
        statusBar_.setWarning(panel::kConnection, connection_.warning());
    });
}

// Also after a reconnect, which may find the adapter under a new name: the next start opens
// the port the line is on now.
void TMainForm::portOpened() {
    settings_.WriteAppSetting(setting::kCurrCOMM, line_.portName());
    statusBar_.setText(panel::kPortName, line_.portName());
    connection_.portOpened();
}

// The loss is told before what it broke stops, in one box however often the port complains.
void TMainForm::portLost(const std::string& reason) {
    statusBar_.setText(panel::kPortName, kNoPort);
    platform_.prompts.inform(kMessageCaption, PortKeeper::LossText(line_.portName(), reason),
                             PromptIcon::Error);
    connection_.portLost();
    keeper_.portLost();
}

std::unique_ptr<Timer> TMainForm::makeTimer(int milliseconds, std::function<void()> handler) {
    auto timer = platform_.timers.createTimer();
    timer->setInterval(milliseconds);
    timer->setHandler(guard_.wrap(std::move(handler)));
    return timer;
}

void TMainForm::readFolders(const StartupEnvironment& environment) {
    // An empty folder setting would put files at the root of the file system.
    const std::string defaultSettings =
        AppSettings::defaultSettingsFolder(environment.userDataFolder);
    settingsFolder_ = settings_.ReadAppSetting(setting::kSettingsPath);
    if (settingsFolder_.empty()) {
        settingsFolder_ = defaultSettings;
    }
    const std::string defaultData = AppSettings::defaultDataFolder(environment.userDataFolder);
    dataFolder_ = settings_.ReadAppSetting(setting::kDataPath);
    if (dataFolder_.empty()) {
        dataFolder_ = defaultData;
    }
    if (!environment.userDataFolder.empty()) {
        makeDefaultFolder(settingsFolder_, defaultSettings);
        makeDefaultFolder(dataFolder_, defaultData);
    }
}

void TMainForm::readTimeouts() {
    clearTimeoutSeconds_ = readTimeout(setting::kClearTimeout);
    answerWaitLimit_ = readTimeout(setting::kAnswerWait);
    connection_.setWarningSeconds(answerWaitLimit_);
}

void TMainForm::setAnswerWaitLimit(int seconds) {
    answerWaitLimit_ = seconds;
    connection_.setWarningSeconds(seconds);
}

// A value that is no number is named in a box and one out of range is taken as unset; either
// way start-up goes on with the default, so a bad value cannot lock the program out.
int TMainForm::readTimeout(const TimeoutSetting& timeout) {
    const std::string text = settings_.ReadAppSetting(timeout.name);
    int seconds = 0;
    if (!TryStrToInt(text, seconds)) {
        platform_.prompts.message(kApplicationTitle,
                                  ConversionErrorText(text) + "\nПараметр " + timeout.name +
                                      ": взято значение по умолчанию " +
                                      std::to_string(timeout.fallback) + ".",
                                  PromptIcon::Error);
        seconds = timeout.fallback;
    } else if (!timeout.accepts(seconds)) {
        seconds = timeout.fallback;
    }
    try {
        // Plain decimal; an unchanged text is not written at all.
        settings_.WriteAppSetting(timeout.name, std::to_string(seconds));
    } catch (const SettingsWriteError&) {
        // A store that cannot take the repair keeps its text; this run uses the value anyway.
    }
    return seconds;
}

void TMainForm::bindMenu() {
    menu_.setAction("MMBOActive", guard_.wrap([this] { live_->MMBOActiveClick(); }));
    menu_.setAction("MMQerryReg", guard_.wrap([this] { live_->MMQerryRegClick(); }));
    menu_.setAction("MMExit", guard_.wrap([this] { MMExitClick(); }));
    menu_.setAction("MMAutoDefineAdrBO", guard_.wrap([this] { MMAutoDefineAdrBOClick(); }));
    menu_.setAction("MMDropEcho", guard_.wrap([this] { MMDropEchoClick(); }));
    menu_.setAction("MMAskBeforeStop", guard_.wrap([this] { MMAskBeforeStopClick(); }));
    using Output = TSettingsReportForm::Output;
    menu_.setAction("MMSettingsReport",
                    guard_.wrap([this] { settingsReport_.MakeReport(Output::Pdf); }));
    menu_.setAction("MMPrintReport",
                    guard_.wrap([this] { settingsReport_.MakeReport(Output::Printer); }));
    const std::pair<const char*, void (ServiceCommands::*)()> commands[] = {
        {"mmCMD50GetStatusBO", &ServiceCommands::mmCMD50GetStatusBOClick},
        {"MMStartMes", &ServiceCommands::MMStartMesClick},
        {"MMStopMes", &ServiceCommands::MMStopMesClick},
        {"MMActiveRegOn", &ServiceCommands::MMActiveRegOnClick},
        {"MMActiveRegOff", &ServiceCommands::MMActiveRegOffClick},
        {"MMSensorSearch", &ServiceCommands::MMSensorSearchClick},
        {"MMExitBootLoader", &ServiceCommands::MMExitBootLoaderClick},
        {"MMBootLoader", &ServiceCommands::MMBootLoaderClick},
        {"N721", &ServiceCommands::N721Click},
    };
    for (const auto& [name, handler] : commands) {
        menu_.setAction(name,
                        guard_.wrap([this, handler = handler] { (serviceCommands_.*handler)(); }));
    }
    const std::pair<const char*, void (WholeImageTransfer::*)()> wholeImage[] = {
        {"mmReadAllSettings", &WholeImageTransfer::mmReadAllSettingsClick},
        {"mmWriteAllSettings", &WholeImageTransfer::mmWriteAllSettingsClick},
        {"mmSignaturesAllSettings", &WholeImageTransfer::mmSignaturesAllSettingsClick},
    };
    for (const auto& [name, handler] : wholeImage) {
        menu_.setAction(name, guard_.wrap([this, handler = handler] { (wholeImage_.*handler)(); }));
    }
}

void TMainForm::Started() {
    checkPortTimer_->start();
    restoreTimer_->start();
    live_->Start();
}

bool TMainForm::OpenPort(const std::string& port, const std::string& baud) {
    keeper_.stop();
    const PortOpenResult opened = line_.open(port, baud);
    if (!opened) {
        platform_.prompts.message(kMessageCaption, PortOpenFailureText(opened), PromptIcon::Error);
        // An adapter not plugged in yet, or a gateway not up yet, is still the port the user
        // chose: the next start tries it again instead of asking for one.
        if (opened.failure != PortOpenFailure::NotFound &&
            opened.failure != PortOpenFailure::Unreachable) {
            settings_.WriteAppSetting(setting::kCurrCOMM, kNoPort);
        }
        connection_.portClosed();
        return false;
    }
    settings_.WriteAppSetting(setting::kBaudRate, baud);
    keeper_.portOpened();
    return true;
}

void TMainForm::CheckRSConnectOnStartProgTimer() {
    checkPortTimer_->stop();
    const std::string port = settings_.ReadAppSetting(setting::kCurrCOMM);
    const std::string baud = settings_.ReadAppSetting(setting::kBaudRate);
    if (port != kNoPort) {
        OpenPort(port, baud);
        return;
    }
    if (platform_.prompts.question(kMessageCaption, "СОМ порт не выбран. Выбрать?",
                                   PromptIcon::Information)) {
        portChoiceRequested.notify();
    } else {
        statusBar_.setText(panel::kPortName, port);
    }
}

void TMainForm::RestoreTimerTimer() {
    restoreTimer_->stop();
    maximized_ = true;
    windowStateChanged.notify();
}

void TMainForm::MMAutoDefineAdrBOClick() {
    menu_.setChecked("MMAutoDefineAdrBO", !menu_.item("MMAutoDefineAdrBO").checked);
}

void TMainForm::MMDropEchoClick() {
    const bool on = !menu_.item("MMDropEcho").checked;
    applyDropEcho(on);
    settings_.WriteAppSetting(setting::kDropEcho, on ? "1" : "0");
}

void TMainForm::MMAskBeforeStopClick() {
    const bool on = !menu_.item("MMAskBeforeStop").checked;
    menu_.setChecked("MMAskBeforeStop", on);
    settings_.WriteAppSetting(kAskBeforeStop, on ? "1" : "0");
}

void TMainForm::MenuClick(const std::string& name) {
    const auto stopping =
        std::find_if(std::begin(kStoppingCommands), std::end(kStoppingCommands),
                     [&name](const StoppingCommand& command) { return name == command.menuItem; });
    if (stopping == std::end(kStoppingCommands) || !menu_.item("MMAskBeforeStop").checked) {
        menu_.click(name);
        return;
    }
    platform_.prompts.askDefaultNo(kMessageCaption, stopping->question, PromptIcon::Warning,
                                   guard_.wrapAnswer([this, name](bool yes) {
                                       if (yes) {
                                           menu_.click(name);
                                       }
                                   }));
}

void TMainForm::applyDropEcho(bool on) {
    menu_.setChecked("MMDropEcho", on);
    line_.setDropEcho(on);
}

// Only frames that passed the check get here: one garbled frame must not send every
// later request to an address its noise made up.
void TMainForm::pickUpAddress(const Answer& answer) {
    if (!menu_.item("MMAutoDefineAdrBO").checked || busScanning_ ||
        answer.answerByte < kFirstUnitCommand) {
        return;
    }
    guard_.run([this, address = answer.address] {
        const std::string text = std::to_string(address);
        if (text == unitAddress().text()) {
            return; // nearly every frame repeats it
        }
        unitAddress().set(text);
        addressPickedUp.notify(text);
        settings_.WriteAppSetting(setting::kAdrBO, text);
    });
}

void TMainForm::loaderSignalReceived() {
    guard_.run([this] {
        line_.acknowledgeLoader();
        platform_.prompts.ask(kMessageCaption, "Запустить загрузчик?", PromptIcon::None,
                              guard_.wrapAnswer([this](bool yes) {
                                  if (yes) {
                                      programmerRequested.notify();
                                  }
                              }));
    });
}

} // namespace tl7r
