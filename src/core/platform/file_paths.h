#pragma once

#include <filesystem>
#include <string>

namespace tl7r {

// Everything the program holds as text (what the user typed, the settings, a file dialog's
// answer, a message) is UTF-8. A path made straight from a std::string, or turned back with
// string(), goes through the system's narrow code page instead, which on Windows is the ANSI
// one: a folder "Настройки" would then not be found. Text and paths meet only here.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

enum class FileKind {
    Missing,
    // A regular file, or a link to one.
    Regular,
    // A folder, a pipe, a device, a socket: a reader must not open it, for a pipe or a
    // device would hold it until someone writes to it, and a folder reads as empty on some
    // systems.
    NotRegular,
    // The file system would not tell (no access to the folder, a path too long).
    Unknown,
};

// What a reader finds at the path, links followed; nothing is opened.
FileKind KindOfFile(const std::filesystem::path& file);

// "<path> не является обычным файлом" for a reader that refused it.
std::string NotRegularFileText(const std::filesystem::path& file);

} // namespace tl7r
