/*
 * Supplies the core's Clock interface with the current local time.
 */
#pragma once

#include "core/platform/clock.h"

namespace tl7r::app {

class QtClock final : public Clock {
public:
    LocalDateTime now() const override;
};

} // namespace tl7r::app
