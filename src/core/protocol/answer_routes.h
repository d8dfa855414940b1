#pragma once

#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/platform/prompts.h"
#include "core/protocol/answer_dispatcher.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tl7r {

// The reactions to answers that belong to no configuration block and no dialog,
// and the routing of every answer byte the unit is known to send.
class AnswerRoutes {
public:
    AnswerRoutes(const LinkBuffers& buffers, Prompts& prompts, LoaderMode& loaderMode)
        : buffers_(buffers), prompts_(prompts), loaderMode_(loaderMode) {}

    // Routes every known answer byte. Answers whose block is not wired yet go to
    // NoReactionYet; the block later routes its own handler over it.
    void install(AnswerDispatcher& dispatcher, std::function<void()> sensorSearchAnswer);

    void StatusAnswer();
    void MeasurementSwitchAnswer();
    void LoaderEnteredAnswer();
    void ResetAnswer();
    void ActiveModeAnswer();
    static void NoReactionYet() {}

    static std::string StatusText(std::uint8_t channelMask);

private:
    void inform(const std::string& text);

    const LinkBuffers& buffers_;
    Prompts& prompts_;
    LoaderMode& loaderMode_;
};

} // namespace tl7r
