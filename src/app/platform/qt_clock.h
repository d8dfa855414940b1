#pragma once

#include "core/platform/clock.h"

#include <cstdint>

namespace tl7r::app {

class QtClock final : public Clock {
public:
    LocalDateTime now() const override;

private:
    // The machine's offset from UTC, as asked for the minute that holds validFrom_. Asking
    // for local time looks at the system's zone file every time, and the live view asks
    // several times a record; a change of zone or of summer time shows within a minute.
    mutable std::int64_t validFrom_ = 0;
    mutable std::int64_t validUntil_ = 0;
    mutable std::int64_t offsetMs_ = 0;
};

} // namespace tl7r::app
