#pragma once

#include "core/settings/default_settings_image.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The whole settings image as a TOML document a person can read, review and keep under
// version control: one table per block ("[common]", "[sensor.1]"..., "[relays]"), each field
// under its short key with the dialog's caption as a comment, in the units the dialog shows,
// and "[unmapped]" with every byte no field covers as hexadecimal, so that loading the
// document gives back the same image byte for byte.
namespace tl7r::config_document {

std::string Dump(const SettingsImage& image);

// Why a document was refused: the file, the line (1-based; the end of the document for what
// is missing) and the reason, as "FILE:LINE: reason".
class LoadError : public std::runtime_error {
public:
    LoadError(const std::string& file, long line, const std::string& reason);
    long line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    long line_;
    std::string reason_;
};

// The image a document describes; file names it in the errors. Throws LoadError at the first
// thing wrong, with no image at all.
SettingsImage Load(std::string_view document, const std::string& file);

} // namespace tl7r::config_document
