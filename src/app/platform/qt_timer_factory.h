/*
 * Hands out Qt timers through the TimerFactory interface, keeping no state.
 */
#pragma once

#include "core/platform/timer.h"

namespace tl7r::app {

class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer() override;
};

} // namespace tl7r::app
