#pragma once

#include "core/foundation/handler_guard.h"
#include "core/link/line_lights.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tl7r {

// Checks each assembled frame and hands it on as a value: first to the exchange that
// waits for it, else to the reaction routed for its answer byte (answers nobody asked
// for: records in active mode, search progress). An answer neither wants is dropped.
class AnswerDispatcher {
public:
    using Handler = std::function<void(const Answer&)>;

    AnswerDispatcher(LineLights& lights, ExchangeEngine& engine, const HandlerGuard& guard);

    void route(std::uint8_t answerByte, Handler handler);
    // Hears every frame that passed the check, before the exchange or reaction it goes to.
    void watchChecked(Handler watcher) { watcher_ = std::move(watcher); }
    bool routes(std::uint8_t answerByte) const { return static_cast<bool>(handlers_[answerByte]); }

    // A frame decoded and checked by the line.
    void dispatch(const Answer& answer);
    // A frame that failed its check: it only lights the CRC indicator.
    void dropGarbled() { lights_.lightCrc(); }

private:
    LineLights& lights_;
    ExchangeEngine& engine_;
    const HandlerGuard& guard_;
    std::array<Handler, 256> handlers_{};
    Handler watcher_;
};

} // namespace tl7r
