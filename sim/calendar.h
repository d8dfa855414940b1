// The unit's calendar clock, kept apart so tests can give the unit any date.
#pragma once

#include "measurement_bytes.h"

#include <functional>

namespace tl7r::sim {

using Calendar = std::function<DateTime()>;

DateTime localDateTimeNow();

} // namespace tl7r::sim
