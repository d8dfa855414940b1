/*
 * Runs the commands that act on the unit as a whole and starts the external programmer. Most menu
 * handlers pass a command, its data and a member of the shared answer routes to ask(), which
 * submits one exchange on the line; the sensor search builds its own request, because its progress
 * comes in several answers and searching_ must hold between them. Leaving the loader bypasses
 * exchanges and writes a raw byte. The launcher works in two steps: it closes the port, then a
 * timer calls start(), which tries the program and reopens the port if that fails.
 */
#include "core/protocol/service_commands.h"

#include "core/protocol/commands.h"

#include <iterator>

namespace tl7r {
namespace {

// Serves both as the progress window's maximum and as the value that marks the last answer of a
// search.
constexpr int kProgressDone = 100;
// One record is an address byte, a speed code and a mask of power groups, in that order.
constexpr std::size_t kSensorRecordSize = 3;
constexpr const char* kSearchCaption = "Поиск датчиков";

std::string baudText(std::uint8_t speedCode) {
    static constexpr int kBaudRates[] = {2400, 4800, 9600};
    // An unknown code is shown as it came, so the user can still report it.
    const auto code = static_cast<std::size_t>(speedCode);
    // Both branches of the conditional become int, so an unknown code prints as a number and not
    // as a character: code 1 gives "4800", code 7 gives "7".
    return std::to_string(code < std::size(kBaudRates) ? kBaudRates[code] : speedCode);
}

// The error's name, then what the user can do about it: the program and the setting that
// chooses it, and whether the port is back for leaving the loader.
std::string launchFailureText(const std::string& errorName, const std::string& program,
                              const LaunchFailure& failure, const std::string& port,
                              bool reopened) {
    std::string text = errorName.empty() ? "" : errorName + "\n";
    // The failure's own text is shown only for kinds other than NotFound, where the fixed sentence
    // already says it all.
    text += failure.kind == LaunchErrorKind::NotFound
                ? "Программа " + program + " не найдена."
                : "Программа " + program + " не запущена (" + failure.text + ").";
    text += std::string("\nПрограмму выбирает параметр ") + setting::kProgrammerPath +
            " в настройках конфигуратора.";
    const std::string portText = port.empty() ? "Порт" : "Порт " + port;
    text += reopened ? "\n" + portText + " снова открыт."
                     : "\n" + portText + " закрыт. Выберите порт: Настройка - Терминал.";
    return text;
}

} // namespace

// progressBar_ takes the address of the window that the reference names, not of the parameter, so
// it stays valid after the constructor returns.
ServiceCommands::ServiceCommands(Parts parts) : parts_(parts), progressBar_(&parts.progressBar) {}

// The reaction is a member pointer, called on parts_.reactions when the answer comes. Time-out,
// retries and onStop keep the request's defaults here. The callback holds this, so the object has
// to outlive an exchange that is still pending.
void ServiceCommands::ask(std::uint8_t command, std::vector<std::uint8_t> data, const char* what,
                          std::size_t minAnswerData, Reaction reaction) {
    ExchangeRequest request;
    request.command = command;
    request.data = std::move(data);
    request.minAnswerData = minAnswerData;
    request.what = what;
    request.onAnswer = [this, reaction](const Answer& answer) {
        (parts_.reactions.*reaction)(answer);
    };
    parts_.line.submit(std::move(request));
}

void ServiceCommands::mmCMD50GetStatusBOClick() {
    ask(cmd::CMD50, {}, "Запрос состояния БО", 1, &AnswerRoutes::StatusAnswer);
}

void ServiceCommands::MMStartMesClick() {
    ask(cmd::CMD51, {cmd::kOn}, "Начать измерения", 1, &AnswerRoutes::MeasurementSwitchAnswer);
}

void ServiceCommands::MMStopMesClick() {
    ask(cmd::CMD51, {cmd::kOff}, "Прекратить измерения", 1, &AnswerRoutes::MeasurementSwitchAnswer);
}

void ServiceCommands::MMActiveRegOnClick() {
    ask(cmd::CMD76, {cmd::kOn}, "Вкл активный режим", 0, &AnswerRoutes::ActiveModeAnswer);
}

void ServiceCommands::MMActiveRegOffClick() {
    ask(cmd::CMD76, {cmd::kOff}, "Выкл активный режим", 0, &AnswerRoutes::ActiveModeAnswer);
}

void ServiceCommands::MMBootLoaderClick() {
    ask(cmd::CMD71, {}, "Загрузчик", 0, &AnswerRoutes::LoaderEnteredAnswer);
}

void ServiceCommands::N721Click() {
    ask(cmd::CMD72, {}, "Сброс контроллера", 0, &AnswerRoutes::ResetAnswer);
}

void ServiceCommands::MMSensorSearchClick() {
    if (searching_) {
        return; // the window already shows the search under way
    }
    // Set before submit: should the request stop within that call, endSearch clears the flag and
    // nothing sets it again afterwards.
    searching_ = true;
    auto& window = *progressBar_;
    window.setCaption(kSearchCaption);
    window.Show();
    window.setPosition(0);
    window.setMax(kProgressDone);
    ExchangeRequest request;
    request.command = cmd::CMD79;
    request.minAnswerData = 1;
    request.what = kSearchCaption;
    // The unit scans its bus before it answers at all; once it has, no time-out applies.
    request.timeoutMs = kSensorSearchTimeoutMs;
    // With no retries, a missing first answer ends the search after one wait of 15000 ms.
    request.retries = 0;
    request.onAnswer = [this](const Answer& answer) { HandleCMD79Answer(answer); };
    request.onStop = [this](const ExchangeStop& stop) {
        endSearch();
        progressBar_->setCaption("");
        // A request that was not sent closes the window without a report from here; other reasons
        // are reported under the search's caption.
        if (stop.reason != StopReason::NotSent) {
            parts_.line.report(stop, kSearchCaption);
        }
    };
    parts_.line.submit(std::move(request));
}

void ServiceCommands::HandleCMD79Answer(const Answer& answer) {
    // An answer that arrives with no search running is dropped, so it cannot move the hidden
    // window or bring up a second report.
    if (!searching_ || !answer.has(1)) {
        return;
    }
    const std::uint8_t percent = answer.data[0];
    progressBar_->setPosition(percent);
    if (percent != kProgressDone) {
        return;
    }
    // The search ends before the report is checked, so a bad last answer also hides the window and
    // lets a new search begin.
    endSearch();
    // The progress byte is cut off first. If 100 came alone, the rest is empty, SensorReport
    // returns nothing and the answer is reported as short.
    const auto report = SensorReport(answer.data.subspan(1));
    if (!report) {
        parts_.line.report(ExchangeStop{StopReason::ShortAnswer, cmd::CMD79, 0}, kSearchCaption);
        return;
    }
    parts_.prompts.inform(kMessageCaption, *report, PromptIcon::Information);
}

void ServiceCommands::endSearch() {
    searching_ = false;
    progressBar_->Hide();
}

std::optional<std::string> ServiceCommands::SensorReport(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return std::nullopt;
    }
    const std::size_t count = data[0];
    // The announced count must fit before any record is read: 2 sensors need 1 + 3 * 2 = 7 bytes.
    // Bytes beyond that are ignored, and this check keeps the subspan calls below in range.
    if (data.size() < 1 + kSensorRecordSize * count) {
        return std::nullopt;
    }
    std::string report = "Количество подключенных датчиков " + std::to_string(count) + " шт\n\r";
    // Zero sensors is a valid result: the report is then the count line without the table heading.
    if (count == 0) {
        return report;
    }
    report += "Адрес\tСкорость\t\tГруппа питания\n\r";
    for (std::size_t j = 0; j < count; ++j) {
        const auto record = data.subspan(1 + kSensorRecordSize * j, kSensorRecordSize);
        report += std::to_string(record[0]) + "\t" + baudText(record[1]) + "\t\t";
        for (int group = 0; group < 4; ++group) {
            // Bit 0 stands for group 1 and bit 3 for group 4, so a mask of 5 prints "1 3 ". The
            // upper four bits are not looked at.
            if ((record[2] >> group) & 1) {
                report += std::to_string(group + 1) + " ";
            }
        }
        report += "\n\r";
    }
    return report;
}

void ServiceCommands::MMExitBootLoaderClick() {
    // The unit stays in its loader until the byte reaches it, and so does the menu.
    if (!parts_.line.isOpen()) {
        parts_.prompts.message(kMessageCaption,
                               "Порт закрыт, блок КРТ остается в режиме загрузчика.\n"
                               "Выберите порт: Настройка - Терминал.",
                               PromptIcon::Error);
        return;
    }
    // A bare byte for the unit's loader: no frame, no TX light, no answer awaited.
    // A failed write is a lost port, told as such.
    if (!parts_.line.writeRaw(std::span(&kLoaderExitByte, 1))) {
        return;
    }
    parts_.line.loaderMode().set(false);
}

// parts_ is declared before releaseTimer_, so the timer factory is read from the member, already
// filled by the move.
ProgrammerLauncher::ProgrammerLauncher(Parts parts)
    : parts_(std::move(parts)), releaseTimer_(parts_.timers.createTimer()) {
    releaseTimer_->setInterval(kPortReleaseDelayMs);
    releaseTimer_->setHandler(parts_.guard.wrap([this] { start(); }));
}

// Other has no name and gives a null pointer, which the caller must test before making a string of
// it.
const char* ProgrammerLauncher::ErrorName(LaunchErrorKind kind) {
    switch (kind) {
    case LaunchErrorKind::NotFound:
        return "ENOENT";
    case LaunchErrorKind::TooManyFiles:
        return "EMFILE";
    case LaunchErrorKind::AccessDenied:
        return "EACCES";
    case LaunchErrorKind::NoMemory:
        return "ENOMEM";
    case LaunchErrorKind::NotExecutable:
        return "ENOEXEC";
    case LaunchErrorKind::Other:
        break;
    }
    return nullptr;
}

// Only closes the port and starts the wait; the launch itself happens in start(), 500 ms later.
void ProgrammerLauncher::LaunchProgrammer() {
    parts_.line.close();
    releaseTimer_->start();
}

void ProgrammerLauncher::start() {
    // Stopped before anything else, so one close leads to one launch attempt.
    releaseTimer_->stop();
    std::string program = parts_.settings.ReadAppSetting(setting::kProgrammerPath);
    if (program.empty()) {
        program = kDefaultProgrammer;
    }
    parts_.prompts.message("Информация", "Запуск AVRProg", PromptIcon::None);
    const auto failure = parts_.launcher.replaceWith(program);
    // An empty result means the program has started. The port then stays closed for it, and
    // handedOver is called if one was given.
    if (!failure) {
        if (parts_.handedOver) {
            parts_.handedOver();
        }
        return;
    }
    // The configurator stays: it needs its port back to take the unit out of its loader.
    const bool reopened = parts_.line.reopen();
    const char* name = ErrorName(failure->kind);
    // A null name becomes an empty string, and launchFailureText then leaves out the error's line.
    parts_.prompts.message("Ошибка загрузчика",
                           launchFailureText(name != nullptr ? name : "", program, *failure,
                                             parts_.line.portName(), reopened),
                           PromptIcon::None);
}

} // namespace tl7r
