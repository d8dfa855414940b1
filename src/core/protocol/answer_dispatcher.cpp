#include "core/protocol/answer_dispatcher.h"

#include "core/link/frame_codec.h"

namespace tl7r {
namespace {

// Address, answer byte and LRC around the data of a decoded answer.
constexpr int kAnswerOverhead = 3;

} // namespace

AnswerDispatcher::AnswerDispatcher(LinkBuffers& buffers, LineLights& lights, ExchangeEngine& engine,
                                   const HandlerGuard& guard)
    : buffers_(buffers), lights_(lights), engine_(engine), guard_(guard) {}

void AnswerDispatcher::route(std::uint8_t answerByte, Handler handler) {
    handlers_[answerByte] = std::move(handler);
}

void AnswerDispatcher::DispatchAnswer(std::size_t textLength) {
    const DecodeResult result =
        DecodeFrame(buffers_.receive.data(), textLength, buffers_.decodedLength);
    if (result != DecodeResult::Ok || buffers_.decodedLength < kAnswerOverhead) {
        lights_.lightCrc();
        return;
    }
    const auto dataLength = static_cast<std::size_t>(buffers_.decodedLength - kAnswerOverhead);
    dispatch(
        Answer{buffers_.receive[kAnswerAddressIndex], buffers_.receive[kAnswerByteIndex],
               std::span<const std::uint8_t>(&buffers_.receive[kAnswerDataIndex], dataLength)});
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
