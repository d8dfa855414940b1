/*
 * Appends to and replaces files through raw descriptors, with the system differences held in one
 * set of small helpers per platform. Both append paths, the one-shot and the kept-open one,
 * measure the file, join the header to the bytes when it is empty, and hand the result to
 * writeWhole, which uses the measured size to undo a partial write. Replacement resolves links
 * first, then fills, flushes and closes a new file beside the target; the target's own name is
 * touched only by the final rename.
 */
#include "core/platform/whole_writes.h"

#include "core/platform/appending_file.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tl7r {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
using Descriptor = int;
using FileSize = __int64;

Descriptor openForAppend(const fs::path& file) {
    // _O_BINARY keeps the runtime from turning each "\n" into "\r\n", which would change the bytes
    // and the sizes compared later.
    return ::_wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
Descriptor createNew(const fs::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
bool sizeOf(Descriptor fd, FileSize& size) {
    struct _stati64 status {};
    if (::_fstati64(fd, &status) != 0) {
        return false;
    }
    size = status.st_size;
    return true;
}
long long writeOnce(Descriptor fd, const void* data, std::size_t count) {
    return ::_write(fd, data, static_cast<unsigned int>(count));
}
void cutBack(Descriptor fd, FileSize size) {
    ::_chsize_s(fd, size);
}
bool flushToDisk(Descriptor fd) {
    return ::_commit(fd) == 0;
}
void closeFile(Descriptor fd) {
    ::_close(fd);
}
void flushFolder(const fs::path&) {}
// A file open here cannot be removed or replaced under its name.
bool namesOpenFile(const fs::path&, Descriptor) {
    return true;
}
long processId() {
    return ::_getpid();
}
#else
using Descriptor = int;
using FileSize = off_t;

Descriptor openForAppend(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}
Descriptor createNew(const fs::path& file) {
    // O_EXCL makes the call fail when the name is already taken, so another writer's file is never
    // opened and overwritten.
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
bool sizeOf(Descriptor fd, FileSize& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    size = status.st_size;
    return true;
}
long long writeOnce(Descriptor fd, const void* data, std::size_t count) {
    ssize_t written = 0;
    // A signal that arrives before any byte is taken gives EINTR; nothing was written then, so
    // repeating the call cannot double the data.
    do {
        written = ::write(fd, data, count);
    } while (written < 0 && errno == EINTR);
    return written;
}
void cutBack(Descriptor fd, FileSize size) {
    [[maybe_unused]] const int ignored = ::ftruncate(fd, size);
}
bool flushToDisk(Descriptor fd) {
    return ::fsync(fd) == 0;
}
void closeFile(Descriptor fd) {
    ::close(fd);
}
// The rename itself reaches the disk only with its folder.
void flushFolder(const fs::path& folder) {
    const Descriptor fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
long processId() {
    return static_cast<long>(::getpid());
}
bool namesOpenFile(const fs::path& file, Descriptor fd) {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file, so a new file under the old name compares
    // unequal. A link count of 0 means the open file has been removed from its last name.
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(file.c_str(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}
#endif

// Unique among the writers of one machine: the process and a count within it.
fs::path temporaryBeside(const fs::path& file) {
    static std::atomic<unsigned long> counter{0};
    fs::path temporary = file;
    // For "a.ini" in process 1234 the first name is "a.ini.1234-1.tmp". It stays in the same
    // folder, hence normally on the same file system, which rename needs.
    temporary += "." + std::to_string(processId()) + "-" + std::to_string(++counter) + ".tmp";
    return temporary;
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// One write call for all the bytes; what a full disk took only in part is taken back.
bool writeWhole(Descriptor fd, FileSize sizeBefore, std::string_view bytes,
                std::error_code& error) {
    // Cleared so that an error left by an earlier call is not taken for the cause of this one.
    errno = 0;
    const long long written = writeOnce(fd, bytes.data(), bytes.size());
    if (written == static_cast<long long>(bytes.size())) {
        return true;
    }
    // A short write sets no error of its own: the disk took what it had room for.
    error = written < 0 && errno != 0 ? lastError()
                                      : std::make_error_code(std::errc::no_space_on_device);
    // With 100 bytes before and 30 of 50 taken, the file is cut from 130 back to 100. When nothing
    // was taken there is nothing to undo.
    if (written > 0) {
        cutBack(fd, sizeBefore);
    }
    return false;
}

bool writeWhole(Descriptor fd, FileSize sizeBefore, std::string_view bytes) {
    std::error_code ignored;
    return writeWhole(fd, sizeBefore, bytes, ignored);
}

// Links seen before the chain counts as a loop, as the system itself would.
constexpr int kMostLinksFollowed = 40;

} // namespace

AppendOutcome AppendWhole(const fs::path& file, std::string_view headerWhenEmpty,
                          std::string_view bytes) {
    std::error_code error;
    // Asked before opening, since opening creates a missing file and the two failure outcomes
    // could no longer be told apart.
    const bool existed = fs::exists(file, error);
    const Descriptor fd = openForAppend(file);
    if (fd < 0) {
        return existed ? AppendOutcome::CannotOpen : AppendOutcome::CannotCreate;
    }
    FileSize size = 0;
    if (!sizeOf(fd, size)) {
        closeFile(fd);
        return AppendOutcome::CannotWrite;
    }
    std::string whole;
    if (size == 0 && !headerWhenEmpty.empty()) {
        whole.reserve(headerWhenEmpty.size() + bytes.size());
        whole.append(headerWhenEmpty).append(bytes);
        // bytes now views whole, which therefore has to live until the write below is done.
        bytes = whole;
    }
    const bool written = writeWhole(fd, size, bytes);
    closeFile(fd);
    return written ? AppendOutcome::Appended : AppendOutcome::CannotWrite;
}

namespace {

// Owns the descriptor from construction and closes it once, in the destructor; copying is deleted
// because two owners would close the same descriptor twice.
class DiskFile final : public AppendingFile {
public:
    DiskFile(fs::path file, Descriptor fd) : file_(std::move(file)), fd_(fd) {}
    ~DiskFile() override { closeFile(fd_); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    AppendOutcome append(std::string_view headerWhenEmpty, std::string_view bytes) override {
        // Measured anew on each append, as the file may have grown or been emptied since the last
        // one; an emptied file gets its header again.
        FileSize size = 0;
        if (!sizeOf(fd_, size)) {
            return AppendOutcome::CannotWrite;
        }
        if (size == 0 && !headerWhenEmpty.empty()) {
            // A member rather than a local, so its capacity can be reused; clear drops the text of
            // the previous header write.
            whole_.clear();
            whole_.append(headerWhenEmpty).append(bytes);
            bytes = whole_;
        }
        return writeWhole(fd_, size, bytes) ? AppendOutcome::Appended : AppendOutcome::CannotWrite;
    }

    bool stillNamed() const override { return namesOpenFile(file_, fd_); }

private:
    fs::path file_;
    Descriptor fd_;
    std::string whole_;
};

class DiskFiles final : public AppendingFiles {
public:
    std::unique_ptr<AppendingFile> open(const fs::path& file, AppendOutcome& outcome) override {
        std::error_code error;
        const bool existed = fs::exists(file, error);
        const Descriptor fd = openForAppend(file);
        if (fd < 0) {
            outcome = existed ? AppendOutcome::CannotOpen : AppendOutcome::CannotCreate;
            return nullptr;
        }
        outcome = AppendOutcome::Appended;
        return std::make_unique<DiskFile>(file, fd);
    }
};

} // namespace

AppendingFiles& DiskAppendingFiles() {
    static DiskFiles files;
    return files;
}

// Where a followed link ends, named as the user would look for it: the real folder (its
// ".." and links resolved by the system) and the file's name.
fs::path plainly(const fs::path& at) {
    std::error_code error;
    const fs::path folder = fs::canonical(at.parent_path().empty() ? "." : at.parent_path(), error);
    // When the folder cannot be resolved the path is returned as it was, so the caller still has a
    // usable name.
    return error ? at : folder / at.filename();
}

// Each pass looks at one name and either stops there or steps to what the link points at. If "a"
// links to "b" and "b" is a plain file, the second pass ends at "b" in its real folder. A name
// that is no link comes back exactly as given.
fs::path WriteTarget(const fs::path& file, std::error_code& error) {
    error.clear();
    fs::path at = file;
    // The bound is inclusive: 40 links can be followed and the 41st look still finds the end of
    // the chain.
    for (int links = 0; links <= kMostLinksFollowed; ++links) {
        // symlink_status reports the link itself; status would follow it and hide the intermediate
        // names.
        const fs::file_status status = fs::symlink_status(at, error);
        if (status.type() == fs::file_type::not_found) {
            // A missing name may also set error, yet here it is a valid answer: the file is still
            // to be made.
            error.clear();
            if (links == 0) {
                return at; // a name of its own: made where it is asked for
            }
            const fs::path folder = at.parent_path().empty() ? fs::path(".") : at.parent_path();
            // is_directory may return false without an error, for instance when a plain file
            // stands there, so that case gets an error of its own.
            if (!fs::is_directory(folder, error) && !error) {
                error = std::make_error_code(std::errc::no_such_file_or_directory);
            }
            return error ? at : plainly(at);
        }
        if (error || status.type() != fs::file_type::symlink) {
            return error || links == 0 ? at : plainly(at);
        }
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            return at;
        }
        // A relative target counts from the folder holding the link, not from the current one:
        // "/d/a" pointing to "b" leads to "/d/b".
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return at;
}

WholeReplacement ReplaceWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
    WholeReplacement result;
    result.written = WriteTarget(file, result.error);
    if (result.error) {
        return result;
    }
    const fs::path temporary = temporaryBeside(result.written);
    const Descriptor fd = createNew(temporary);
    if (fd < 0) {
        result.error = lastError();
        return result;
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The temporary file is new, so its size before the write is 0.
    bool stored = writeWhole(fd, 0, view, result.error);
    // The data must be on the disk before the rename; otherwise a power cut could leave the final
    // name on an empty or partial file.
    if (stored && !flushToDisk(fd)) {
        // errno is read before closeFile, which could overwrite it.
        result.error = lastError();
        stored = false;
    }
    // Closed before the remove or rename below, because Windows refuses both for a file held open
    // this way.
    closeFile(fd);
    std::error_code ignored;
    if (!stored) {
        fs::remove(temporary, ignored);
        return result;
    }
    // Until this succeeds the old content stays under its name; if it fails, only the temporary
    // file has to be removed.
    fs::rename(temporary, result.written, result.error);
    if (result.error) {
        fs::remove(temporary, ignored);
        return result;
    }
    // Comes after the rename, whose folder entry it flushes; a failure here is not reported, as
    // the new content is already in place.
    flushFolder(result.written.parent_path());
    return result;
}

bool ReplaceWhole(const fs::path& file, std::span<const std::uint8_t> bytes) {
    return ReplaceWholeFile(file, bytes).ok();
}

} // namespace tl7r
