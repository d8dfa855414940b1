#include "core/protocol/answer_dispatcher.h"

#include "core/link/frame_codec.h"

namespace tl7r {

AnswerDispatcher::AnswerDispatcher(LinkBuffers& buffers, LineLights& lights, Timer& waitAnswerTimer,
                                   const HandlerGuard& guard)
    : buffers_(buffers), lights_(lights), waitAnswerTimer_(waitAnswerTimer), guard_(guard) {}

void AnswerDispatcher::route(std::uint8_t answerByte, Handler handler) {
    handlers_[answerByte] = std::move(handler);
}

void AnswerDispatcher::DispatchAnswer(std::size_t textLength) {
    const DecodeResult result =
        DecodeFrame(buffers_.receive.data(), textLength, buffers_.decodedLength);
    if (result != DecodeResult::Ok) {
        lights_.lightCrc();
        return;
    }
    waitAnswerTimer_.stop();
    const auto& handler = handlers_[buffers_.receive[kAnswerByteIndex]];
    if (handler) {
        // A failing handler must not take the receive loop down with it.
        guard_.run(handler);
    }
}

} // namespace tl7r
