// Measurement records as they come, one line each, in the cells of the archive.
#pragma once

#include "cli/cli_commands.h"
#include "core/platform/clock.h"
#include "core/protocol/answer.h"

#include <optional>
#include <string>
#include <vector>

namespace tl7r::cli {

// The eleven cells of the system table for one CMD52 answer, with '.' as decimal point;
// nothing when the record is implausible, is for no channel, or carries nothing to show.
// Records that report a sensor state rather than a value show that state in the last cell.
std::optional<std::vector<std::string>> recordCells(const Answer& answer, const LocalDateTime& now);

CommandAction watch(const std::vector<std::string>& args);

} // namespace tl7r::cli
