#include "core/protocol/answer_dispatcher.h"

namespace tl7r {
AnswerDispatcher::AnswerDispatcher(LineLights& lights, ExchangeEngine& engine,
                                   const HandlerGuard& guard)
    : lights_(lights), engine_(engine), guard_(guard) {}

void AnswerDispatcher::route(std::uint8_t answerByte, Handler handler) {
    handlers_[answerByte] = std::move(handler);
}

void AnswerDispatcher::dispatch(const Answer& answer) {
    if (watcher_) {
        guard_.run([&] { watcher_(answer); });
    }
    if (engine_.offer(answer)) {
        return;
    }
    const auto& handler = handlers_[answer.answerByte];
    if (handler) {
        // A failing handler must not take the receive loop down with it.
        guard_.run([&] { handler(answer); });
    }
}

} // namespace tl7r
