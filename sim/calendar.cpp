/*
 * Reads the host's clock as local calendar time.
 */
#include "calendar.h"

#include <ctime>

namespace tl7r::sim {

DateTime localDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 126, 11 give 2026, 12.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace tl7r::sim
