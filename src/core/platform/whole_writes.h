#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tl7r {

// Writes that leave a file whole: a full disk, a crash or a second writer (the configurator
// and tl7r-cli may write the same file) never leave half a line or half an image behind.

enum class AppendOutcome {
    Appended,
    // The file did not exist and could not be made.
    CannotCreate,
    // The file exists and refuses to be opened for writing.
    CannotOpen,
    // The disk did not take the bytes (full, or gone); the file is as it was.
    CannotWrite,
};

// Appends bytes at the end of file, creating it when missing, in one write: the bytes are all
// there or none is. headerWhenEmpty goes in front of them, in the same write, into a file
// that is new or still empty (a full disk may have left one so).
AppendOutcome AppendWhole(const std::filesystem::path& file, std::string_view headerWhenEmpty,
                          std::string_view bytes);

// Puts bytes in place of file: they go to a temporary file of this writer's own beside it,
// reach the disk, and are renamed over file. False leaves file as it was.
bool ReplaceWhole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

} // namespace tl7r
