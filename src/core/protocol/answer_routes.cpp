#include "core/protocol/answer_routes.h"

#include "core/protocol/commands.h"
#include "core/shell/handler_guard.h"

#include <array>

namespace tl7r {
namespace {

constexpr int kChannelCount = 8;

// Answers handled by the configuration blocks, the settings image and the dialogs.
constexpr std::array<std::uint8_t, 27> kAnswersOwnedElsewhere = {
    cmd::CMD52,      cmd::CMD53,      cmd::CMD54,      cmd::CMD55, cmd::CMD59, cmd::CMD60,
    cmd::CMD61,      cmd::CMD62,      cmd::CMD63,      cmd::CMD64, cmd::CMD65, cmd::CMD66,
    cmd::CMD67,      cmd::CMD68,      cmd::CMD69,      cmd::CMD70, cmd::CMD77, cmd::CMD78,
    cmd::CMD81,      cmd::CMD82,      cmd::CMD86,      cmd::CMD87, cmd::CMD88, cmd::CMD98,
    cmd::CMD53Error, cmd::CMD62Error, cmd::CMD98Error,
};

} // namespace

void AnswerRoutes::install(AnswerDispatcher& dispatcher, std::function<void()> sensorSearchAnswer) {
    for (const std::uint8_t answer : kAnswersOwnedElsewhere) {
        dispatcher.route(answer, &AnswerRoutes::NoReactionYet);
    }
    dispatcher.route(cmd::CMD50, [this] { StatusAnswer(); });
    dispatcher.route(cmd::CMD51, [this] { MeasurementSwitchAnswer(); });
    dispatcher.route(cmd::CMD71, [this] { LoaderEnteredAnswer(); });
    dispatcher.route(cmd::CMD72, [this] { ResetAnswer(); });
    dispatcher.route(cmd::CMD76, [this] { ActiveModeAnswer(); });
    dispatcher.route(cmd::CMD79, std::move(sensorSearchAnswer));
}

std::string AnswerRoutes::StatusText(std::uint8_t channelMask) {
    if (channelMask == 0x00) {
        return "КРТ не опрашивает измерительные каналы";
    }
    if (channelMask == 0xFF) {
        return "В КРТ разрешен опрос всех измерительных каналов";
    }
    std::string text = "В КРТ разрешен опрос измерительного канала ";
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if ((channelMask >> channel) & 1) {
            text += std::to_string(channel + 1) + " ";
        }
    }
    return text;
}

void AnswerRoutes::StatusAnswer() {
    inform(StatusText(buffers_.answerData(0)));
}

void AnswerRoutes::MeasurementSwitchAnswer() {
    // Any other state is not one the configurator asks for, so it is not confirmed.
    switch (buffers_.answerData(0)) {
    case cmd::kOn:
        inform("Команда выполнена. Разрешен опрос всех каналов.");
        break;
    case cmd::kOff:
        inform("Команда выполнена. Запрещен опрос всех каналов.");
        break;
    default:
        break;
    }
}

void AnswerRoutes::LoaderEnteredAnswer() {
    loaderMode_.set(true);
}

void AnswerRoutes::ResetAnswer() {
    inform("Выполнен программный сброс контроллера");
}

void AnswerRoutes::ActiveModeAnswer() {
    inform("Команда выполнена");
}

void AnswerRoutes::inform(const std::string& text) {
    prompts_.message(kMessageCaption, text, PromptIcon::Information);
}

} // namespace tl7r
