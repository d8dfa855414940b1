#pragma once

#include "core/link/line_lights.h"
#include "core/link/link_buffers.h"
#include "core/platform/timer.h"
#include "core/shell/handler_guard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tl7r {

// Checks each assembled frame and hands it to the reaction of its answer byte.
// Answers are not matched to requests: whatever passes the check is routed.
class AnswerDispatcher {
public:
    using Handler = std::function<void()>;

    AnswerDispatcher(LinkBuffers& buffers, LineLights& lights, Timer& waitAnswerTimer,
                     const HandlerGuard& guard);

    void route(std::uint8_t answerByte, Handler handler);
    bool routes(std::uint8_t answerByte) const { return static_cast<bool>(handlers_[answerByte]); }

    // textLength: the assembled text in the receive buffer, ':' through CR LF.
    void DispatchAnswer(std::size_t textLength);

private:
    LinkBuffers& buffers_;
    LineLights& lights_;
    Timer& waitAnswerTimer_;
    const HandlerGuard& guard_;
    std::array<Handler, 256> handlers_{};
};

} // namespace tl7r
