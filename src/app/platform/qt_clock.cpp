/*
 * Splits the UTC millisecond count into local date and time fields by plain arithmetic, asking Qt
 * for the zone offset only when the cached minute does not hold the present moment.
 */
#include "app/platform/qt_clock.h"

#include <QDate>
#include <QDateTime>

namespace tl7r::app {
namespace {

constexpr std::int64_t kMsPerMinute = 60 * 1000;
constexpr std::int64_t kMsPerDay = 24 * 60 * kMsPerMinute;
// The Julian day of 1 January 1970.
constexpr std::int64_t kEpochJulianDay = 2440588;

// Rounds down where / rounds toward zero; the divisor must be positive.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

} // namespace

LocalDateTime QtClock::now() const {
    const std::int64_t utc = QDateTime::currentMSecsSinceEpoch();
    // Both bounds start at 0, so the first call always asks; a clock set back before the minute
    // asks again too.
    if (utc < validFrom_ || utc >= validUntil_) {
        validFrom_ = floorDiv(utc, kMsPerMinute) * kMsPerMinute;
        validUntil_ = validFrom_ + kMsPerMinute;
        offsetMs_ =
            static_cast<std::int64_t>(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
    }
    const std::int64_t local = utc + offsetMs_;
    const std::int64_t day = floorDiv(local, kMsPerDay);
    // Never negative, as the day is floored: local -1 gives day -1 and 86399999 ms, 23:59:59.999
    // on 31 December 1969.
    const auto ms = static_cast<int>(local - day * kMsPerDay);
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + day);
    return LocalDateTime{date.year(),      date.month(),   date.day(), ms / 3'600'000,
                         ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

} // namespace tl7r::app
