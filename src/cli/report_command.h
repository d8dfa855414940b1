// A commissioning report of a settings file as a PDF.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tl7r::cli {

// report FILE.BIN -o FILE.pdf [--person NAME]. Needs a QGuiApplication.
void writeReport(const std::vector<std::string>& args, std::ostream& out);

} // namespace tl7r::cli
