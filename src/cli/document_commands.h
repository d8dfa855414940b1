// The settings image as a text document and back, on the PC's own files.
#pragma once

#include "cli/cli_commands.h"

#include <ostream>
#include <string>
#include <vector>

namespace tl7r::cli {

// dump FILE.BIN|--from-unit [-o FILE.toml]: the document to FILE.toml or out.
void dumpImage(const std::vector<std::string>& args, std::ostream& out, const OpenUnit& openUnit);
// load FILE.toml -o FILE.BIN|--to-unit: the image, written only when the whole document is
// right; into the unit, only the blocks that differ from it.
void loadImage(const std::vector<std::string>& args, std::ostream& out, const OpenUnit& openUnit);
// diff A B, each a settings file, a document or the unit: one line per field that differs;
// exits with imagesDiffer when any does.
void diffDocuments(const std::vector<std::string>& args, std::ostream& out,
                   const OpenUnit& openUnit);

} // namespace tl7r::cli
