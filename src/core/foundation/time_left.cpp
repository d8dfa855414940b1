/*
 * Estimates the time left by assuming that the remaining steps take as long on average as those
 * done, with dates turned into plain milliseconds so that times can be subtracted.
 */
#include "core/foundation/time_left.h"

#include <algorithm>

namespace tl7r {

std::int64_t MsSinceEpoch(const LocalDateTime& t) {
    constexpr std::int64_t kMsPerDay = 24 * 60 * 60 * 1000;
    // Days from the civil date (proleptic Gregorian).
    const int year = t.year - (t.month <= 2 ? 1 : 0);
    // Eras last 400 years; the -399 makes the division round down for negative years.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // Counting months from March puts the leap day at the year's end.
    const int month = t.month + (t.month > 2 ? -3 : 9);
    const int dayOfYear = (153 * month + 2) / 5 + t.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1 January 1970 gives era 4 and day 135080 of it: 584388 + 135080 - 719468 = 0.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    return days * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.millisecond;
}

std::string TimeLeft::text(int done, int total, const LocalDateTime& now) const {
    std::string shown = std::to_string(done) + " из " + std::to_string(total);
    // A clock set back meanwhile measures nothing.
    const std::int64_t elapsed = MsSinceEpoch(now) - startedMs_;
    // Also keeps the division below from dividing by zero.
    if (done <= 0 || done >= total || elapsed <= 0) {
        return shown;
    }
    // 10 of 40 steps in 5000 ms leave 5000 * 30 / 10 = 15000 ms, shown as 15 s.
    const std::int64_t leftMs = elapsed * (total - done) / done;
    const std::int64_t seconds = std::max<std::int64_t>(1, (leftMs + 999) / 1000);
    return shown + ", осталось около " + std::to_string(seconds) + " с";
}

} // namespace tl7r
