#pragma once

#include "core/platform/whole_writes.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace tl7r {

// A file kept open for appending, for a writer that adds a line at a time all day: opening
// and closing it for every line costs more than the line. Every append reaches the system
// at once (nothing waits in a buffer of the program's own), so a crash of the program loses
// no line that was reported written.
class AppendingFile {
public:
    virtual ~AppendingFile() = default;

    // The same promise as AppendWhole: the bytes (and headerWhenEmpty, in front of them, into
    // a file still empty) are all there or none is.
    virtual AppendOutcome append(std::string_view headerWhenEmpty, std::string_view bytes) = 0;

    // False once the file's name no longer leads to this file (removed, moved or replaced
    // while it was open): lines appended to it would be lost with it.
    virtual bool stillNamed() const = 0;
};

class AppendingFiles {
public:
    virtual ~AppendingFiles() = default;

    // Opens file for appending, creating it when missing; nullptr with outcome CannotCreate or
    // CannotOpen when it cannot.
    virtual std::unique_ptr<AppendingFile> open(const std::filesystem::path& file,
                                                AppendOutcome& outcome) = 0;
};

// The files of the disk.
AppendingFiles& DiskAppendingFiles();

} // namespace tl7r
