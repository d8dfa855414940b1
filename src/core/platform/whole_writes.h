#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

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

// The file a write of file reaches. A symbolic link at that name (or a chain of them) is
// followed to its end, so replacing the file never turns a link the user set up into a
// plain file and leaves the real one behind. A link whose target does not exist is
// followed when the target's folder exists (the file is made there, as it would be by
// its name); otherwise error says so and nothing is made: a folder missing at the other
// end of a link is more likely a disk not mounted than a place to start a new tree.
std::filesystem::path WriteTarget(const std::filesystem::path& file, std::error_code& error);

struct WholeReplacement {
    // The file the bytes went to (or were meant for): file, or the target of its link.
    std::filesystem::path written;
    // Why the write failed; the file is then as it was.
    std::error_code error;

    bool ok() const { return !error; }
    explicit operator bool() const { return ok(); }
};

// Puts bytes in place of file (of its link's target, WriteTarget): they go to a temporary
// file of this writer's own beside it, reach the disk, and are renamed over it.
WholeReplacement ReplaceWholeFile(const std::filesystem::path& file,
                                  std::span<const std::uint8_t> bytes);

// The same where only success matters. False leaves the file as it was.
bool ReplaceWhole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

} // namespace tl7r
