// A commissioning report of a settings file as a PDF.
#pragma once

#include "cli/cli_commands.h"

#include <ostream>
#include <string>
#include <vector>

namespace tl7r::cli {

// report FILE.BIN|--from-unit -o FILE.pdf [--person NAME]. Needs a QGuiApplication.
void writeReport(const std::vector<std::string>& args, std::ostream& out, const OpenUnit& openUnit);

} // namespace tl7r::cli
