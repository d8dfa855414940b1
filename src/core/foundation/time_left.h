#pragma once

#include "core/platform/clock.h"

#include <cstdint>
#include <string>

namespace tl7r {

// Milliseconds since 1 January 1970 of a local time, to measure how long something took.
std::int64_t MsSinceEpoch(const LocalDateTime& t);

// How long the rest of a run of like steps (the pages of a transfer) will take, from the
// rate measured since it began: the line's speed and the unit's pace are not known before.
class TimeLeft {
public:
    void start(const LocalDateTime& now) { startedMs_ = MsSinceEpoch(now); }

    // "N из M, осталось около S с", S whole seconds rounded up; "N из M" until a step has
    // been timed and once the last is done.
    std::string text(int done, int total, const LocalDateTime& now) const;

private:
    std::int64_t startedMs_ = 0;
};

} // namespace tl7r
