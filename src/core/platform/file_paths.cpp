/*
 * Converts between UTF-8 text and paths through char8_t strings, and classifies a path without
 * throwing on file system errors.
 */
#include "core/platform/file_paths.h"

#include <system_error>

namespace tl7r {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    std::u8string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        text.push_back(static_cast<char8_t>(c));
    }
    return std::filesystem::path(text);
}

std::string Utf8OfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    std::string utf8;
    utf8.reserve(text.size());
    for (const char8_t c : text) {
        utf8.push_back(static_cast<char>(c));
    }
    return utf8;
}

FileKind KindOfFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before error, because a missing file may set error too; the other order would report
    // it as Unknown.
    if (status.type() == std::filesystem::file_type::not_found) {
        return FileKind::Missing;
    }
    if (error) {
        return FileKind::Unknown;
    }
    // status follows links, so a link to a folder gives NotRegular and a link to a plain file
    // gives Regular.
    return std::filesystem::is_regular_file(status) ? FileKind::Regular : FileKind::NotRegular;
}

std::string NotRegularFileText(const std::filesystem::path& file) {
    return Utf8OfPath(file) + " не является обычным файлом";
}

} // namespace tl7r
