/*
 * Turns answers from the unit into message boxes through inform, except loader entry, which only
 * sets the shared loader mode. The handlers keep no state of their own, so they may run in any
 * order.
 */
#include "core/protocol/answer_routes.h"

#include "core/foundation/handler_guard.h"
#include "core/foundation/line_constants.h"
#include "core/protocol/commands.h"

namespace tl7r {

std::string AnswerRoutes::StatusText(std::uint8_t channelMask) {
    if (channelMask == 0x00) {
        return "КРТ не опрашивает измерительные каналы";
    }
    if (channelMask == 0xFF) {
        return "В КРТ разрешен опрос всех измерительных каналов";
    }
    std::string text = "В КРТ разрешен опрос измерительного канала ";
    // Bit 0 stands for channel 1, so 0x05 lists "1 3 ", with a space after each number. Bits from
    // kChannelCount up are ignored.
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if ((channelMask >> channel) & 1) {
            text += std::to_string(channel + 1) + " ";
        }
    }
    return text;
}

void AnswerRoutes::StatusAnswer(const Answer& answer) {
    // The first data byte is read without a length check, so the answer must carry at least one.
    inform(StatusText(answer.data[0]));
}

void AnswerRoutes::MeasurementSwitchAnswer(const Answer& answer) {
    // Any other state is not one the configurator asks for, so it is not confirmed.
    switch (answer.data[0]) {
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

void AnswerRoutes::LoaderEnteredAnswer(const Answer&) {
    loaderMode_.set(true);
}

void AnswerRoutes::ResetAnswer(const Answer&) {
    inform("Выполнен программный сброс контроллера");
}

void AnswerRoutes::ActiveModeAnswer(const Answer&) {
    inform("Команда выполнена");
}

void AnswerRoutes::inform(const std::string& text) {
    prompts_.inform(kMessageCaption, text, PromptIcon::Information);
}

} // namespace tl7r
