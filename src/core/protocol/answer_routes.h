#pragma once

#include "core/link/loader_mode.h"
#include "core/platform/prompts.h"
#include "core/protocol/answer.h"

#include <cstdint>
#include <string>

namespace tl7r {

// The reactions to answers that belong to no configuration block and no dialog.
// Boxes are shown without waiting, so the line goes on while they are open.
class AnswerRoutes {
public:
    AnswerRoutes(Prompts& prompts, LoaderMode& loaderMode)
        : prompts_(prompts), loaderMode_(loaderMode) {}

    // Each takes an answer that carries the data its command promises.
    void StatusAnswer(const Answer& answer);
    void MeasurementSwitchAnswer(const Answer& answer);
    void LoaderEnteredAnswer(const Answer& answer);
    void ResetAnswer(const Answer& answer);
    void ActiveModeAnswer(const Answer& answer);

    static std::string StatusText(std::uint8_t channelMask);

private:
    void inform(const std::string& text);

    Prompts& prompts_;
    LoaderMode& loaderMode_;
};

} // namespace tl7r
