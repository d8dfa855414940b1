// How tl7r-cli words what a settings file did: the one failure of each kind, and a write
// that went through a link to another file.
#pragma once

#include "cli/exit_status.h"
#include "core/settings/settings_file.h"

#include <filesystem>
#include <ostream>

namespace tl7r::cli {

// A file error naming the file, and the system's reason where there is one.
CliError SettingsFileError(const SettingsFileResult& result);

// Throws the file error of a file that could not be written at all (a name too long, a link
// to a folder that is not there), so a command can refuse it before it uses the line.
void RefuseUnwritable(const std::filesystem::path& file);

// "wrote <target> (the link <file> points there)" when the write followed a link.
void TellWhereWritten(std::ostream& out, const SettingsFileResult& result);

} // namespace tl7r::cli
