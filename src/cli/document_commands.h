// The settings image as a text document and back, on the PC's own files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tl7r::cli {

// dump FILE.BIN [-o FILE.toml]: the document to FILE.toml or out.
void dumpImage(const std::vector<std::string>& args, std::ostream& out);
// load FILE.toml -o FILE.BIN: the image, written only when the whole document is right.
void loadImage(const std::vector<std::string>& args, std::ostream& out);
// diff A B, each a settings file or a document: one line per field that differs; exits with
// imagesDiffer when any does.
void diffDocuments(const std::vector<std::string>& args, std::ostream& out);

} // namespace tl7r::cli
