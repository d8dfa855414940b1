#pragma once

#include "core/protocol/line_log.h"
#include "core/protocol/unit_line.h"

namespace tl7r {

// While the line is monitored, every frame both ways, each echo dropped and the noise between
// frames go into log, in the order they happened. The line keeps the subscription: log must
// live as long as line.
void RecordLine(UnitLine& line, LineLog& log);

} // namespace tl7r
