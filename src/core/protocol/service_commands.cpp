#include "core/protocol/service_commands.h"

#include "core/protocol/commands.h"

#include <iterator>

namespace tl7r {
namespace {

constexpr int kProgressDone = 100;
constexpr std::size_t kSensorRecordSize = 3;

std::string baudText(std::uint8_t speedCode) {
    static constexpr int kBaudRates[] = {2400, 4800, 9600};
    // An unknown code is shown as it came, so the user can still report it.
    const auto code = static_cast<std::size_t>(speedCode);
    return std::to_string(code < std::size(kBaudRates) ? kBaudRates[code] : speedCode);
}

} // namespace

ServiceCommands::ServiceCommands(Parts parts)
    : parts_(parts), progressBar_(&parts.progressBar), waitCmd79Timer_(parts.timers.createTimer()) {
    waitCmd79Timer_->setInterval(kSensorSearchTimeoutMs);
    waitCmd79Timer_->setHandler(parts_.guard.wrap([this] { TimerWaitAnsewerCMD79Timer(); }));
}

void ServiceCommands::mmCMD50GetStatusBOClick() {
    parts_.requests.SendCommand(cmd::CMD50);
}

void ServiceCommands::MMStartMesClick() {
    parts_.requests.SendCommandByte(cmd::CMD51, cmd::kOn);
}

void ServiceCommands::MMStopMesClick() {
    parts_.requests.SendCommandByte(cmd::CMD51, cmd::kOff);
}

void ServiceCommands::MMActiveRegOnClick() {
    parts_.requests.SendCommandByte(cmd::CMD76, cmd::kOn);
}

void ServiceCommands::MMActiveRegOffClick() {
    parts_.requests.SendCommandByte(cmd::CMD76, cmd::kOff);
}

void ServiceCommands::MMBootLoaderClick() {
    parts_.requests.SendCommand(cmd::CMD71);
}

void ServiceCommands::N721Click() {
    parts_.requests.SendCommand(cmd::CMD72);
}

void ServiceCommands::MMSensorSearchClick() {
    parts_.requests.SendCommand(cmd::CMD79);
    // The window opens even when the request was refused in loader mode; the
    // time-out then takes it down again.
    auto& window = *progressBar_;
    window.setCaption("Поиск датчиков");
    window.Show();
    window.setPosition(0);
    window.setMax(kProgressDone);
    waitCmd79Timer_->start();
}

void ServiceCommands::HandleCMD79Answer() {
    waitCmd79Timer_->stop();
    const std::uint8_t percent = parts_.buffers.answerData(0);
    progressBar_->setPosition(percent);
    if (percent != kProgressDone) {
        return;
    }
    parts_.prompts.message(kMessageCaption,
                           SensorReport(&parts_.buffers.receive[kAnswerDataIndex + 1]),
                           PromptIcon::Information);
    progressBar_->Hide();
}

std::string ServiceCommands::SensorReport(const std::uint8_t* data) {
    const std::size_t count = data[0];
    std::string report = "Количество подключенных датчиков " + std::to_string(count) + " шт\n\r";
    if (count == 0) {
        return report;
    }
    report += "Адрес\tСкорость\t\tГруппа питания\n\r";
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t* record = data + 1 + kSensorRecordSize * j;
        report += std::to_string(record[0]) + "\t" + baudText(record[1]) + "\t\t";
        for (int group = 0; group < 4; ++group) {
            if ((record[2] >> group) & 1) {
                report += std::to_string(group + 1) + " ";
            }
        }
        report += "\n\r";
    }
    return report;
}

void ServiceCommands::TimerWaitAnsewerCMD79Timer() {
    waitCmd79Timer_->stop();
    progressBar_->setCaption("");
    progressBar_->Hide();
}

void ServiceCommands::MMExitBootLoaderClick() {
    // A bare byte for the unit's loader: no frame, no TX light, no answer awaited.
    if (parts_.port.isOpen() && !parts_.port.write(&kLoaderExitByte, 1)) {
        parts_.link.onPortFault("запись в порт не выполнена");
    }
    parts_.loaderMode.set(false);
}

ProgrammerLauncher::ProgrammerLauncher(Parts parts)
    : parts_(std::move(parts)), releaseTimer_(parts_.timers.createTimer()) {
    releaseTimer_->setInterval(kPortReleaseDelayMs);
    releaseTimer_->setHandler(parts_.guard.wrap([this] { start(); }));
}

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

void ProgrammerLauncher::LaunchProgrammer() {
    parts_.link.ClosePort();
    releaseTimer_->start();
}

void ProgrammerLauncher::start() {
    releaseTimer_->stop();
    std::string program = parts_.settings.ReadAppSetting(setting::kProgrammerPath);
    if (program.empty()) {
        program = kDefaultProgrammer;
    }
    parts_.prompts.message("Информация", "Запуск AVRProg", PromptIcon::None);
    const auto failure = parts_.launcher.replaceWith(program);
    if (!failure) {
        if (parts_.handedOver) {
            parts_.handedOver();
        }
        return;
    }
    // The port stays closed: the user reopens it through the port dialog.
    const char* name = ErrorName(failure->kind);
    parts_.prompts.message("Ошибка загрузчика", name != nullptr ? name : failure->text,
                           PromptIcon::None);
}

} // namespace tl7r
